#include "platform/real_pc.h"

#include <algorithm>
#include <cstdio>

namespace dovoze::platform {

RealPc::RealPc(uint8_t rows, PendingEvents& events)
    : events_(events), rows_(rows), buffer_(static_cast<std::size_t>(rows) * kColumns) {
  vectors_.fill(&no_op_handler_);
  vectors_[vectors::kCriticalError] = &fail_handler_;
}

uint8_t RealPc::RaiseCriticalError(uint8_t code) { return vectors_[vectors::kCriticalError]->Interrupt(code); }

// ---- Events and keys ------------------------------------------------------------------------

// The only work of a call while nothing comes: the search makes two calls per 4 KiB read.
void RealPc::Entered() {
  if (events_.Raised()) DispatchEvents();
}

bool RealPc::DispatchEvents() {
  events_.Clear();
  return HandleEvents();
}

void RealPc::QueueKey(uint16_t key) {
  if (keys_.size() < kKeyBufferSize) keys_.push_back(key);
}

// Presses that come while one still waits unread are that one press.
void RealPc::PressBreak() {
  if (std::find(keys_.begin(), keys_.end(), kCtrlBreakCode) == keys_.end()) {
    if (keys_.size() == kKeyBufferSize) keys_.pop_back();
    keys_.push_front(kCtrlBreakCode);
  }
  vectors_[vectors::kCtrlBreak]->Interrupt(0);
}

void RealPc::AwaitInput() {
  if (DispatchEvents() || !keys_.empty()) return;
  WaitForInput();
}

// ---- DOS ----------------------------------------------------------------------------------

DosVersionNumber RealPc::DoDosVersion() { return dos_->DosVersion(); }

Vector RealPc::DoGetVector(uint8_t number) { return vectors_[number]; }

void RealPc::DoSetVector(uint8_t number, Vector handler) {
  vectors_[number] = handler != nullptr ? handler : &no_op_handler_;
}

// An open may wait on a slow disk, and the search reads the whole file after it: what the
// program has drawn is shown first, as a PC shows it the moment it is drawn.
DosResult RealPc::DoOpen(std::string_view path, uint8_t access) {
  Render();
  return dos_->Open(path, access);
}

DosResult RealPc::DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) {
  return dos_->Read(handle, buffer, count);
}

// Held from before the first byte, so that an ending that comes inside the write waits too:
// the file is never left half patched.
DosResult RealPc::DoWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  HoldEnd(true);
  DosResult result = dos_->Write(handle, buffer, count);
  HoldEndWhileWriting();
  return result;
}

DosResult RealPc::DoSeek(uint16_t handle, int32_t offset, uint8_t origin) {
  return dos_->Seek(handle, offset, origin);
}

DosResult RealPc::DoClose(uint16_t handle) {
  DosResult result = dos_->Close(handle);
  HoldEndWhileWriting();
  return result;
}

DosResult RealPc::DoCreateNew(std::string_view path, uint16_t like) { return dos_->CreateNew(path, like); }

void RealPc::HoldEndWhileWriting() { HoldEnd(dos_->WritePending()); }

DosResult RealPc::DoGetStamp(uint16_t handle) { return dos_->GetStamp(handle); }

DosResult RealPc::DoSetStamp(uint16_t handle, uint32_t stamp) { return dos_->SetStamp(handle, stamp); }

DosDate RealPc::DoToday() { return dos_->Today(); }

// The screen goes out first: laying out the block is work the first frame need not wait for.
std::span<const uint8_t> RealPc::DoEnvironmentBlock() {
  Render();
  return dos_->EnvironmentBlock();
}

void* RealPc::DoAllocate(std::size_t size) { return dos_->Allocate(size); }

void RealPc::DoRelease(void* block, std::size_t size) { dos_->Release(block, size); }

// ---- Video --------------------------------------------------------------------------------

VideoInfo RealPc::DoVideo() {
  VideoInfo info;
  info.mode = 3;
  info.rows = rows_;
  info.columns = kColumns;
  return info;
}

uint16_t RealPc::DoMultitaskerBuffer(uint16_t segment) { return segment; }

Cell* RealPc::DoTextBuffer(uint16_t segment) { return segment == kColorSegment ? buffer_.data() : nullptr; }

void RealPc::DoWaitRetrace() {}

uint16_t RealPc::DoCursorPosition() { return cursor_position_; }

void RealPc::DoSetCursorPosition(uint16_t position) { cursor_position_ = position; }

uint16_t RealPc::DoCursorShape() { return cursor_shape_; }

void RealPc::DoSetCursorShape(uint16_t shape) { cursor_shape_ = shape; }

// ---- Keyboard -----------------------------------------------------------------------------

bool RealPc::DoKeyWaiting() {
  TakeInput();
  return !keys_.empty();
}

uint16_t RealPc::DoReadKey() {
  TakeInput();
  while (keys_.empty()) {
    Render();
    AwaitInput();
    DispatchEvents();
  }
  uint16_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void RealPc::DoFlushKeys() {
  keys_.clear();
  DiscardInput();
}

void RealPc::DoIdle() {
  Render();
  TakeInput();
  if (keys_.empty()) AwaitInput();
}

uint8_t RealPc::DoShiftFlags() { return shift_flags_; }

void RealPc::DoSetShiftFlags(uint8_t flags) { shift_flags_ = flags; }

// ---- Mouse, standard output ---------------------------------------------------------------

bool RealPc::DoMouseReset() { return false; }

void RealPc::DoMouseShow() {}

void RealPc::DoMouseHide() {}

// The screen services show these bytes themselves; they are kept for the end.
void RealPc::DoStandardOutput(std::span<const uint8_t> bytes) {
  standard_output_.append(bytes.begin(), bytes.end());
}

std::vector<std::string> RealPc::DoNativeNames(std::string_view path) { return dos_->NativeNames(path); }

std::string RealPc::DoNativePath(std::string_view path) { return dos_->NativePath(path); }

std::string RealPc::DoTakeFailureReason() { return dos_->TakeFailureReason(); }

void RealPc::DoStandardError(std::string_view line) { standard_error_ += line; }

// ---- The end ------------------------------------------------------------------------------

void RealPc::EndProgram(uint8_t) {
  DispatchEvents();
  Render();
  GiveBack();
  std::fputs(standard_error_.c_str(), stderr);
  standard_error_.clear();
  dos_->CloseAll();
  HoldEnd(false);
}

}  // namespace dovoze::platform
