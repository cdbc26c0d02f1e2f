#pragma once
// The host: the PC as a real terminal and the POSIX file system. The text buffer is virtual and
// is sent to the terminal by difference whenever the program waits (a key, the idle call, a
// delay, the open of a file) and when it ends; keys are decoded from what the terminal sends; Ctrl-C is the
// Ctrl-Break key; DOS calls go to HostDos.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/terminal.h"
#include "platform/host/terminal_traits.h"
#include "platform/pc.h"

namespace dovoze::host {

class HostDos;
class KeyDecoder;
class Renderer;
class SignalWatch;

class Tone;

class HostPc final : public platform::Pc {
 public:
  // Opens the controlling terminal and puts it in raw mode. Null, with a one-line reason in
  // error, when there is no terminal or it is smaller than 80 x 24; nothing has been touched
  // then.
  static std::unique_ptr<HostPc> Open(std::string& error);
  using platform::Pc::Open;  // DOS's, beside this one
  ~HostPc() override;  // restores the terminal if the program did not end through EndProgram
  HostPc(const HostPc&) = delete;
  HostPc& operator=(const HostPc&) = delete;
  // The process ends right after this PC: its signal handlers are left in place at the end
  // instead of being put back, which nobody would see.
  void EndsWithProcess() { ends_with_process_ = true; }

 protected:
  // ---- DOS ----
  platform::DosVersionNumber DoDosVersion() override;
  platform::Vector DoGetVector(uint8_t number) override;
  void DoSetVector(uint8_t number, platform::Vector handler) override;
  platform::DosResult DoOpen(std::string_view path, uint8_t access) override;
  platform::DosResult DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) override;
  platform::DosResult DoWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) override;
  platform::DosResult DoSeek(uint16_t handle, int32_t offset, uint8_t origin) override;
  platform::DosResult DoClose(uint16_t handle) override;
  platform::DosResult DoCreateNew(std::string_view path, uint16_t like) override;
  platform::DosResult DoGetStamp(uint16_t handle) override;
  platform::DosResult DoSetStamp(uint16_t handle, uint32_t stamp) override;
  platform::DosDate DoToday() override;
  std::span<const uint8_t> DoEnvironmentBlock() override;
  void* DoAllocate(std::size_t size) override;
  void DoRelease(void* block, std::size_t size) override;

  // ---- Video ----
  platform::VideoInfo DoVideo() override;
  uint16_t DoMultitaskerBuffer(uint16_t segment) override;
  platform::Cell* DoTextBuffer(uint16_t segment) override;
  void DoWaitRetrace() override;
  uint16_t DoCursorPosition() override;
  void DoSetCursorPosition(uint16_t position) override;
  uint16_t DoCursorShape() override;
  void DoSetCursorShape(uint16_t shape) override;

  // ---- Keyboard ----
  bool DoKeyWaiting() override;
  uint16_t DoReadKey() override;
  void DoFlushKeys() override;
  void DoIdle() override;
  uint8_t DoShiftFlags() override;
  void DoSetShiftFlags(uint8_t flags) override;

  // ---- Speaker, time, bell ----
  void DoSpeakerOn(uint16_t divisor) override;
  void DoSpeakerOff() override;
  void DoDelay(uint16_t milliseconds) override;
  void DoBell() override;

  // ---- Mouse: the host has no driver ----
  bool DoMouseReset() override;
  void DoMouseShow() override;
  void DoMouseHide() override;

  void DoStandardOutput(std::span<const uint8_t> bytes) override;
  std::vector<std::string> DoNativeNames(std::string_view path) override;
  std::string DoNativePath(std::string_view path) override;
  std::string DoTakeFailureReason() override;
  void DoStandardError(std::string_view line) override;

  void EndProgram(uint8_t exit_code) override;

 private:
  class NoOpHandler : public platform::InterruptHandler {
   public:
    uint8_t Interrupt(uint8_t) override { return 0; }
  };
  // DOS's own critical-error handler: the program installs its trap over it.
  class FailHandler : public platform::InterruptHandler {
   public:
    uint8_t Interrupt(uint8_t) override { return static_cast<uint8_t>(platform::CriticalAction::Fail); }
  };

  // size and size_error: the terminal's size as Open read it.
  HostPc(std::unique_ptr<Terminal> terminal, Terminal::Size size, int size_error, std::unique_ptr<Tone> tone,
         std::unique_ptr<SignalWatch> signals, const TerminalTraits& traits,
         const std::vector<std::string>& environ_strings, const std::string& program_path);

  // Every entry point starts here: a Ctrl-C pressed since is handled now, and a fatal signal
  // held back while a file was being written ends the program once it may.
  void Entered() override;
  bool DispatchSignals();  // true when a break, a stop, or a new terminal size was handled
  void Stop();
  void TakeTerminalBack();
  void RepaintAll();  // the next frame paints the whole screen
  void EndIfFatalSignalWaits();
  // Sends what changed since the last frame, then after, in one write.
  void Render(std::string_view after = {});
  // Reads what the terminal has (without waiting) into the decoder; settles a held sequence
  // once the terminal has been quiet long enough.
  void ReadTerminal(bool ready = false);  // ready: a wait saw the terminal ready
  void SettleHeldSequence();  // once the terminal has been quiet long enough
  // Blocks until the terminal has input, a signal arrives, or a held sequence times out; at
  // once when a signal came since the caller's last frame.
  void WaitForInput();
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
  std::unique_ptr<HostDos> dos_;
  std::string_view restore_;  // what the terminal gets back at the end
  bool ends_with_process_ = false;

  uint8_t rows_ = 25;
  std::vector<platform::Cell> buffer_;
  uint16_t cursor_position_ = 0;
  uint16_t cursor_shape_ = 0x0607;
  uint8_t shift_flags_ = 0;
  std::deque<uint16_t> keys_;
  int64_t last_input_ms_ = 0;
  int64_t quiet_until_us_ = 0;  // monotonic time until which the terminal counts as empty  // monotonic time of the last byte the decoder got

  NoOpHandler no_op_handler_;
  FailHandler fail_handler_;
  std::array<platform::Vector, 256> vectors_{};

  bool restored_ = false;
  std::string failure_;  // the first failed system call, told on standard error at the end
  std::string standard_error_;   // the program's lines for standard error, told at the end
  std::string frame_;    // the bytes of one frame, kept to reuse its storage
  std::string standard_output_;  // what the program wrote there: its final line, maybe "^C"
};

}  // namespace dovoze::host
