/*
 * Hands file, date, environment and memory calls unchanged to one HostDos it owns, and answers
 * screen, keyboard, sound and mouse calls with fixed values or not at all. The two directions meet
 * in a table of interrupt vectors: callers set and read handlers there, and HostDos calls back
 * into it when it meets a critical error. The table is filled before the constructor returns and
 * holds no null from then on, so the callback uses its entry unchecked.
 */
#pragma once
// A PC that is only the host's DOS: every DOS call goes to HostDos, as HostPc forwards it, and
// the rest of the machine is absent. It lets the file services run on real files without a
// terminal.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_dos.h"
#include "platform/pc.h"

namespace dovoze::bench {

// An object must stay at its address: the callback given to HostDos holds this, and the table's
// entries point at the fail_ member inside the same object.
class HostFilePc final : public platform::Pc {
 public:
  // The callback looks the critical-error vector up at each call, so a handler set later through
  // DoSetVector is the one that decides.
  HostFilePc()
      : dos_(std::make_unique<host::HostDos>(
            [this](uint8_t code) { return vectors_[platform::vectors::kCriticalError]->Interrupt(code); },
            std::vector<std::string>{}, std::string("/nonexistent/dovoze"))) {
    for (platform::Vector& vector : vectors_) vector = &fail_;
  }

  // The same HostDos that serves the calls below, so both ways share its state; the reference is
  // good only while this object lives.
  host::HostDos& Dos() { return *dos_; }

  platform::DosVersionNumber DoDosVersion() override { return dos_->DosVersion(); }
  platform::Vector DoGetVector(uint8_t number) override { return vectors_[number]; }
  // A null handler puts fail_ back instead of emptying the entry. The table has 256 entries, so
  // every uint8_t number is a valid index.
  void DoSetVector(uint8_t number, platform::Vector handler) override {
    vectors_[number] = handler != nullptr ? handler : &fail_;
  }
  platform::DosResult DoOpen(std::string_view path, uint8_t access) override { return dos_->Open(path, access); }
  platform::DosResult DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) override {
    return dos_->Read(handle, buffer, count);
  }
  platform::DosResult DoWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) override {
    return dos_->Write(handle, buffer, count);
  }
  platform::DosResult DoSeek(uint16_t handle, int32_t offset, uint8_t origin) override {
    return dos_->Seek(handle, offset, origin);
  }
  platform::DosResult DoClose(uint16_t handle) override { return dos_->Close(handle); }
  platform::DosResult DoCreateNew(std::string_view path, uint16_t like) override { return dos_->CreateNew(path, like); }
  platform::DosResult DoGetStamp(uint16_t handle) override { return dos_->GetStamp(handle); }
  platform::DosResult DoSetStamp(uint16_t handle, uint32_t stamp) override { return dos_->SetStamp(handle, stamp); }
  platform::DosDate DoToday() override { return dos_->Today(); }
  std::span<const uint8_t> DoEnvironmentBlock() override { return dos_->EnvironmentBlock(); }
  void* DoAllocate(std::size_t size) override { return dos_->Allocate(size); }
  void DoRelease(void* block, std::size_t size) override { dos_->Release(block, size); }

  platform::VideoInfo DoVideo() override { return {}; }
  uint16_t DoMultitaskerBuffer(uint16_t segment) override { return segment; }
  // There are no cells to draw in: code that writes through this pointer must not run on this PC.
  platform::Cell* DoTextBuffer(uint16_t) override { return nullptr; }
  void DoWaitRetrace() override {}
  uint16_t DoCursorPosition() override { return 0; }
  void DoSetCursorPosition(uint16_t) override {}
  uint16_t DoCursorShape() override { return 0x0607; }
  void DoSetCursorShape(uint16_t) override {}
  bool DoKeyWaiting() override { return false; }
  // Returns 0 at once instead of waiting, and DoKeyWaiting stays false, so a loop that waits for a
  // key would never end here.
  uint16_t DoReadKey() override { return 0; }
  void DoFlushKeys() override {}
  void DoIdle() override {}
  uint8_t DoShiftFlags() override { return 0; }
  void DoSetShiftFlags(uint8_t) override {}
  void DoSpeakerOn(uint16_t) override {}
  void DoSpeakerOff() override {}
  void DoDelay(uint16_t) override {}
  void DoBell() override {}
  bool DoMouseReset() override { return false; }
  void DoMouseShow() override {}
  void DoMouseHide() override {}
  void DoStandardOutput(std::span<const uint8_t>) override {}
  std::vector<std::string> DoNativeNames(std::string_view path) override { return dos_->NativeNames(path); }
  std::string DoNativePath(std::string_view path) override { return dos_->NativePath(path); }
  std::string DoTakeFailureReason() override { return dos_->TakeFailureReason(); }
  void DoStandardError(std::string_view) override {}

 protected:
  // Does not itself end the host process: control goes back to the caller once the files are
  // closed.
  void EndProgram(uint8_t) override { dos_->CloseAll(); }

 private:
  // DOS's own answer to a critical error, and a harmless handler for every other vector.
  class FailHandler final : public platform::InterruptHandler {
   public:
    uint8_t Interrupt(uint8_t) override { return static_cast<uint8_t>(platform::CriticalAction::Fail); }
  };

  FailHandler fail_;
  std::array<platform::Vector, 256> vectors_{};
  // Declared last, so it is built after the table and fail_ and destroyed before them; its
  // callback reaches both.
  std::unique_ptr<host::HostDos> dos_;
};

}  // namespace dovoze::bench
