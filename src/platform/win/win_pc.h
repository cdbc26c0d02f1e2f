#pragma once
// The PC as the Windows console and Win32 files. The text buffer is virtual and is drawn into
// the console by difference whenever the program waits (a key, the idle call, a delay) and when
// it ends; keys are the console's key events; Ctrl-C and Ctrl-Break are the Ctrl-Break key; DOS
// calls go to WinDos.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace dovoze::win {

class Console;
class ConsoleControl;
class Tone;
class WinDos;

class WinPc final : public platform::Pc {
 public:
  // Opens the console. Null, with a one-line reason in error, when there is none or its window
  // is smaller than 80 × 25; nothing has been touched then.
  static std::unique_ptr<WinPc> Open(std::string& error);
  using platform::Pc::Open;  // DOS's, beside this one
  ~WinPc() override;  // gives the console back if the program did not end through EndProgram
  WinPc(const WinPc&) = delete;
  WinPc& operator=(const WinPc&) = delete;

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

  // ---- Mouse: no driver ----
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

  WinPc(std::unique_ptr<Console> console, std::unique_ptr<ConsoleControl> control);

  // Every entry point starts here: a break pressed since is handled now.
  void Entered() override;
  bool DispatchBreaks();  // true when a break was handled
  void Render();
  // Takes the console's input events into the key queue, without waiting.
  void TakeConsoleInput();
  // Blocks until the console has input or a break is pressed.
  void WaitForInput();
  void HoldEndWhileWriting();

  std::unique_ptr<Console> console_;
  std::unique_ptr<ConsoleControl> control_;
  std::unique_ptr<Tone> tone_;
  std::unique_ptr<WinDos> dos_;

  uint8_t rows_ = 25;
  std::vector<platform::Cell> buffer_;
  uint16_t cursor_position_ = 0;
  uint16_t cursor_shape_ = 0x0607;
  uint8_t shift_flags_ = 0;
  std::deque<uint16_t> keys_;

  NoOpHandler no_op_handler_;
  FailHandler fail_handler_;
  std::array<platform::Vector, 256> vectors_{};
  bool restored_ = false;
  std::string standard_error_;  // the program's lines for standard error, told at the end
};

}  // namespace dovoze::win
