#pragma once
// The tone: the PC speaker of a Linux virtual console where the console lets us sound it, the
// terminal bell everywhere else.
#include <cstdint>

namespace dovoze::host {

class Tone {
 public:
  // Probes the terminal: a console whose speaker answers KIOCSOUND.
  explicit Tone(int tty_fd);

  bool speaker() const { return speaker_; }
  // Starts the speaker at the timer's divisor (1193180 / hertz); errno on failure.
  int On(uint16_t divisor);
  int Off();

 private:
  int tty_fd_;
  bool speaker_ = false;
};

}  // namespace dovoze::host
