#pragma once
// The host: the PC as a real terminal and the POSIX file system, over the real machines' shared
// core. The text buffer is sent to the terminal by difference whenever the program waits (a key,
// the idle call, a delay, the open of a file) and when it ends; keys are decoded from what the
// terminal sends; Ctrl-C is the Ctrl-Break key; DOS calls go to HostDos.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/terminal.h"
#include "platform/host/terminal_traits.h"
#include "platform/real_pc.h"

namespace dovoze::host {

class KeyDecoder;
class Renderer;
class SignalWatch;
class Tone;

class HostPc final : public platform::RealPc {
 public:
  // Opens the controlling terminal and puts it in raw mode. Null, with a one-line reason in
  // error, when there is no terminal, it is smaller than 80 x 24, or it says it cannot place
  // its cursor; nothing has been touched then.
  static std::unique_ptr<HostPc> Open(std::string& error);
  using platform::Pc::Open;  // DOS's, beside this one
  ~HostPc() override;  // restores the terminal if the program did not end through EndProgram
  HostPc(const HostPc&) = delete;
  HostPc& operator=(const HostPc&) = delete;
  // The process ends right after this PC: its signal handlers are left in place at the end
  // instead of being put back, which nobody would see.
  void EndsWithProcess() { ends_with_process_ = true; }

 protected:
  // ---- The terminal and the tone ----
  void Render() override { RenderWith({}); }
  void TakeInput() override { ReadTerminal(); }
  void WaitForInput() override;
  void DiscardInput() override;
  bool HandleEvents() override;
  void HoldEnd(bool hold) override;
  void GiveBack() override;
  void DoSpeakerOn(uint16_t divisor) override;
  void DoSpeakerOff() override;
  void DoDelay(uint16_t milliseconds) override;
  void DoBell() override;

 private:
  // size and size_error: the terminal's size as Open read it.
  HostPc(std::unique_ptr<Terminal> terminal, Terminal::Size size, int size_error, std::unique_ptr<Tone> tone,
         std::unique_ptr<SignalWatch> signals, const TerminalTraits& traits,
         const std::vector<std::string>& environ_strings, const std::string& program_path);

  void Stop();
  void TakeTerminalBack();
  void RepaintAll();  // the next frame paints the whole screen
  void EndIfFatalSignalWaits();
  // Sends what changed since the last frame, then after, in one write.
  void RenderWith(std::string_view after);
  // Reads what the terminal has (without waiting) into the decoder; settles a held sequence
  // once the terminal has been quiet long enough.
  void ReadTerminal(bool ready = false);  // ready: a wait saw the terminal ready
  void SettleHeldSequence();  // once the terminal has been quiet long enough
  void NoteFailure(const std::string& what, int error_number);
  void RestoreTerminal();
  // In a terminal made too short during the run to show the final line at row 23, that line
  // once more below the screen.
  void RepeatFinalLineIfHidden();

  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<SignalWatch> signals_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<KeyDecoder> decoder_;
  std::unique_ptr<Tone> tone_;
  // What the terminal gets back at the end: once drawn, the rows from the cursor down in its own
  // colours; restore_; then cursor_reset_ once a style was set.
  std::string Restore() const;
  std::string restore_;
  std::string cursor_reset_;
  std::string keypad_on_;     // with the first frame, and the first after a stop
  bool keypad_sent_ = false;
  bool ends_with_process_ = false;

  int64_t last_input_ms_ = 0;   // monotonic time of the last byte the decoder got
  int64_t quiet_until_us_ = 0;  // monotonic time until which the terminal counts as empty

  bool drawn_ = false;  // a frame has gone to the terminal
  bool restored_ = false;
  std::string failure_;  // the first failed system call, told on standard error at the end
  std::string frame_;    // the bytes of one frame, kept to reuse its storage
};

}  // namespace dovoze::host
