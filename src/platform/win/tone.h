#pragma once
// The speaker: the system's beep call at the tone's frequency, on a thread of its own, for as
// long as the program waits with the speaker on; the wait itself stays the program's, so a
// break wakes it. Where the call fails (no sound device) the console's bell stands in.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace dovoze::win {

class Tone {
 public:
  Tone();
  ~Tone();
  Tone(const Tone&) = delete;
  Tone& operator=(const Tone&) = delete;

  // Timer channel 2 at 1193180 / divisor; a divisor of 0 counts as 65536.
  void On(uint16_t divisor);
  void Off();
  uint32_t hertz() const { return hertz_; }
  // Starts the sound of a wait of milliseconds while the speaker is on, without waiting for it.
  void Sound(uint16_t milliseconds);
  // Signalled when the sound started last has ended (at once when none was started).
  HANDLE done() const { return done_; }
  // True once per tone when the beep call failed: time for the bell instead.
  bool TakeFailure();
  // Waits for the sound started last to end.
  void Finish();

 private:
  HANDLE done_;
  uint32_t hertz_ = 0;  // 0: off
  bool failure_told_ = false;
  std::atomic<bool> failed_{false};
  std::thread sounding_;
};

}  // namespace dovoze::win
