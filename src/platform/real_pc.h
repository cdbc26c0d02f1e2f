#pragma once
// What every real machine keeps the same way: the text buffer, the cursor's word and shape, the
// shift flags, the keyboard's 15-key queue and the Ctrl-Break key, the video state, the
// vectors, the standard output, DOS's calls with an ending held while a file is half written,
// and the look for events at each call. A host brings only its screen and keyboard (a terminal,
// a console), its DOS (files, environment) and its tone, through the hooks below.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"
#include "platform/pending_events.h"
#include "platform/real_dos.h"

namespace dovoze::platform {

class RealPc : public Pc {
 public:
  static constexpr int kColumns = 80;
  // The PC's keyboard buffer: a key typed while it is full is lost. Without a bound, every key
  // of a paste that a question refuses costs a beep of its own.
  static constexpr std::size_t kKeyBufferSize = 15;

  RealPc(const RealPc&) = delete;
  RealPc& operator=(const RealPc&) = delete;

 protected:
  // rows: of the text buffer; events: raised by the host whenever HandleEvents has work.
  RealPc(uint8_t rows, PendingEvents& events);

  // ---- What the host gives ----
  // Shows the buffer and the cursor as they are now, by difference.
  virtual void Render() = 0;
  // Puts what the keyboard has into the queue (through QueueKey), without waiting.
  virtual void TakeInput() = 0;
  // Blocks until the keyboard has something or an event comes.
  virtual void WaitForInput() = 0;
  // Throws away what the keyboard has not given yet.
  virtual void DiscardInput() = 0;
  // Takes the events noted since the last call (a break through PressBreak); true when one was
  // handled, so that a wait should let the caller look again first.
  virtual bool HandleEvents() = 0;
  // While held, an ending of the process waits; released, one that waited ends it now.
  virtual void HoldEnd(bool hold) = 0;
  // The terminal or console as the program found it, at the end.
  virtual void GiveBack() = 0;

  // ---- For the host ----
  // The DOS calls go there; set once, in the host's constructor.
  void UseDos(std::unique_ptr<RealDos> dos) { dos_ = std::move(dos); }
  // A critical error put to whatever handler the vector holds; its answer.
  uint8_t RaiseCriticalError(uint8_t code);
  // A key from the keyboard, dropped when the queue is full.
  void QueueKey(uint16_t key);
  // The Ctrl-Break key: ahead of every key, once while one still waits unread, and the vector.
  void PressBreak();
  // HandleEvents, whether or not an event was noted.
  bool DispatchEvents();
  bool KeysWaiting() const { return !keys_.empty(); }
  // True while a file has been written and not yet closed.
  bool WritePending() const { return dos_->WritePending(); }
  const std::vector<Cell>& cells() const { return buffer_; }
  uint8_t rows() const { return rows_; }
  uint16_t cursor_position() const { return cursor_position_; }
  uint16_t cursor_shape() const { return cursor_shape_; }
  // What the program wrote to its standard output, as written.
  std::string_view standard_output() const { return standard_output_; }

  // ---- The seam's calls that every real machine answers alike ----
  void Entered() final;
  void EndProgram(uint8_t exit_code) final;
  DosVersionNumber DoDosVersion() final;
  Vector DoGetVector(uint8_t number) final;
  void DoSetVector(uint8_t number, Vector handler) final;
  DosResult DoOpen(std::string_view path, uint8_t access) final;
  DosResult DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) final;
  DosResult DoWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) final;
  DosResult DoSeek(uint16_t handle, int32_t offset, uint8_t origin) final;
  DosResult DoClose(uint16_t handle) final;
  DosResult DoCreateNew(std::string_view path, uint16_t like) final;
  DosResult DoGetStamp(uint16_t handle) final;
  DosResult DoSetStamp(uint16_t handle, uint32_t stamp) final;
  DosDate DoToday() final;
  std::span<const uint8_t> DoEnvironmentBlock() final;
  void* DoAllocate(std::size_t size) final;
  void DoRelease(void* block, std::size_t size) final;
  VideoInfo DoVideo() final;
  uint16_t DoMultitaskerBuffer(uint16_t segment) final;
  Cell* DoTextBuffer(uint16_t segment) final;
  void DoWaitRetrace() final;
  uint16_t DoCursorPosition() final;
  void DoSetCursorPosition(uint16_t position) final;
  uint16_t DoCursorShape() final;
  void DoSetCursorShape(uint16_t shape) final;
  bool DoKeyWaiting() final;
  uint16_t DoReadKey() final;
  void DoFlushKeys() final;
  void DoIdle() final;
  uint8_t DoShiftFlags() final;
  void DoSetShiftFlags(uint8_t flags) final;
  bool DoMouseReset() final;  // no mouse driver
  void DoMouseShow() final;
  void DoMouseHide() final;
  void DoStandardOutput(std::span<const uint8_t> bytes) final;
  std::vector<std::string> DoNativeNames(std::string_view path) final;
  std::string DoNativePath(std::string_view path) final;
  std::string DoTakeFailureReason() final;
  // Held, and told on standard error once the host has given its screen back.
  void DoStandardError(std::string_view line) final;

 private:
  class NoOpHandler : public InterruptHandler {
   public:
    uint8_t Interrupt(uint8_t) override { return 0; }
  };
  // DOS's own critical-error handler: the program installs its trap over it.
  class FailHandler : public InterruptHandler {
   public:
    uint8_t Interrupt(uint8_t) override { return static_cast<uint8_t>(CriticalAction::Fail); }
  };

  // Waits for the keyboard, unless an event since the caller's last frame wants a new one first.
  void AwaitInput();
  // After each write and close: an ending waits for as long as a file is half written.
  void HoldEndWhileWriting();

  PendingEvents& events_;
  std::unique_ptr<RealDos> dos_;
  uint8_t rows_;
  std::vector<Cell> buffer_;
  uint16_t cursor_position_ = 0;
  uint16_t cursor_shape_ = 0x0607;
  uint8_t shift_flags_ = 0;
  std::deque<uint16_t> keys_;
  NoOpHandler no_op_handler_;
  FailHandler fail_handler_;
  std::array<Vector, 256> vectors_{};
  std::string standard_output_;
  std::string standard_error_;
};

}  // namespace dovoze::platform
