#pragma once
// A real machine without a screen, for the runs that need no person: --show and --set. DOS is
// the machine's own (Dos: the host's or Windows' file layer), so that a patch keeps every
// safety of a run with the screen; the screen is a buffer that nobody sees, there are no keys,
// tones or mouse, and standard output and error are the process's own. From a file's first
// write to its close the end of the process waits (hold_end), as in a run with the screen.
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace dovoze::platform {

template <class Dos>
class ScriptedPc final : public Pc {
 public:
  using RaiseCritical = std::function<uint8_t(uint8_t code)>;
  ScriptedPc(const std::function<std::unique_ptr<Dos>(RaiseCritical)>& make_dos, std::function<void(bool)> hold_end)
      : hold_end_(std::move(hold_end)) {
    vectors_.fill(&no_op_handler_);
    vectors_[vectors::kCriticalError] = &fail_handler_;
    dos_ = make_dos([this](uint8_t code) { return vectors_[vectors::kCriticalError]->Interrupt(code); });
  }
  ~ScriptedPc() override { hold_end_(false); }
  ScriptedPc(const ScriptedPc&) = delete;
  ScriptedPc& operator=(const ScriptedPc&) = delete;

 protected:
  DosVersionNumber DoDosVersion() override { return dos_->DosVersion(); }
  Vector DoGetVector(uint8_t number) override { return vectors_[number]; }
  void DoSetVector(uint8_t number, Vector handler) override {
    vectors_[number] = handler != nullptr ? handler : &no_op_handler_;
  }
  DosResult DoOpen(std::string_view path, uint8_t access) override { return dos_->Open(path, access); }
  DosResult DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) override {
    return dos_->Read(handle, buffer, count);
  }
  DosResult DoWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) override {
    hold_end_(true);
    DosResult result = dos_->Write(handle, buffer, count);
    hold_end_(dos_->WritePending());
    return result;
  }
  DosResult DoSeek(uint16_t handle, int32_t offset, uint8_t origin) override {
    return dos_->Seek(handle, offset, origin);
  }
  DosResult DoClose(uint16_t handle) override {
    DosResult result = dos_->Close(handle);
    hold_end_(dos_->WritePending());
    return result;
  }
  DosResult DoCreateNew(std::string_view path, uint16_t like) override { return dos_->CreateNew(path, like); }
  DosResult DoGetStamp(uint16_t handle) override { return dos_->GetStamp(handle); }
  DosResult DoSetStamp(uint16_t handle, uint32_t stamp) override { return dos_->SetStamp(handle, stamp); }
  DosDate DoToday() override { return dos_->Today(); }
  std::span<const uint8_t> DoEnvironmentBlock() override { return dos_->EnvironmentBlock(); }
  void* DoAllocate(std::size_t size) override { return dos_->Allocate(size); }
  void DoRelease(void* block, std::size_t size) override { dos_->Release(block, size); }

  VideoInfo DoVideo() override { return {}; }
  uint16_t DoMultitaskerBuffer(uint16_t segment) override { return segment; }
  Cell* DoTextBuffer(uint16_t segment) override { return segment == kColorSegment ? cells_.data() : nullptr; }
  void DoWaitRetrace() override {}
  uint16_t DoCursorPosition() override { return cursor_position_; }
  void DoSetCursorPosition(uint16_t position) override { cursor_position_ = position; }
  uint16_t DoCursorShape() override { return cursor_shape_; }
  void DoSetCursorShape(uint16_t shape) override { cursor_shape_ = shape; }

  // Nothing here asks for a key; one asked for is a fault of the program, not a wait forever.
  bool DoKeyWaiting() override { return false; }
  uint16_t DoReadKey() override { throw std::logic_error("a run without a screen asked for a key"); }
  void DoFlushKeys() override {}
  void DoIdle() override {}
  uint8_t DoShiftFlags() override { return shift_flags_; }
  void DoSetShiftFlags(uint8_t flags) override { shift_flags_ = flags; }

  void DoSpeakerOn(uint16_t) override {}
  void DoSpeakerOff() override {}
  void DoDelay(uint16_t) override {}
  void DoBell() override {}
  bool DoMouseReset() override { return false; }
  void DoMouseShow() override {}
  void DoMouseHide() override {}

  void DoStandardOutput(std::span<const uint8_t> bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) output_failed_ = true;
  }
  std::vector<std::string> DoNativeNames(std::string_view path) override { return dos_->NativeNames(path); }
  std::string DoNativePath(std::string_view path) override { return dos_->NativePath(path); }
  std::string DoTakeFailureReason() override { return dos_->TakeFailureReason(); }
  void DoStandardError(std::string_view line) override { std::fwrite(line.data(), 1, line.size(), stderr); }

  // A report that could not be written whole is a failure of the run (a full disk, a closed pipe).
  void EndProgram(uint8_t exit_code) override {
    dos_->CloseAll();
    hold_end_(false);
    if ((std::fflush(stdout) != 0 || output_failed_) && exit_code == 0) {
      std::fputs("dovoze: cannot write to standard output\n", stderr);
      throw ProgramEnded{kOutputFailed};
    }
  }

 private:
  static constexpr uint8_t kOutputFailed = 1;

  class NoOpHandler : public InterruptHandler {
   public:
    uint8_t Interrupt(uint8_t) override { return 0; }
  };
  // DOS's own critical-error handler: the program installs its trap over it.
  class FailHandler : public InterruptHandler {
   public:
    uint8_t Interrupt(uint8_t) override { return static_cast<uint8_t>(CriticalAction::Fail); }
  };

  std::unique_ptr<Dos> dos_;
  std::function<void(bool)> hold_end_;
  NoOpHandler no_op_handler_;
  FailHandler fail_handler_;
  std::array<Vector, 256> vectors_{};
  std::array<Cell, 25 * 80> cells_{};
  uint16_t cursor_position_ = 0;
  uint16_t cursor_shape_ = 0x0607;
  uint8_t shift_flags_ = 0;
  bool output_failed_ = false;
};

}  // namespace dovoze::platform
