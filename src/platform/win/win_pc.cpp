#include "platform/win/win_pc.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/win/console.h"
#include "platform/win/console_control.h"
#include "platform/win/dos_text.h"
#include "platform/win/key_translation.h"
#include "platform/win/tone.h"
#include "platform/win/win_dos.h"
#include "platform/win/win_environment.h"

namespace dovoze::win {
namespace {

constexpr uint16_t kColorSegment = 0xB800;
constexpr uint16_t kBreakKey = 0;
// The BIOS keeps 15 keys; a held key repeats no further than that.
constexpr WORD kMostRepeats = 15;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::unique_ptr<WinPc> WinPc::Open(std::string& error) {
  std::unique_ptr<Console> console = Console::Open(error);
  if (!console) return nullptr;
  std::unique_ptr<ConsoleControl> control = ConsoleControl::Start(error);
  if (!control) return nullptr;
  return std::unique_ptr<WinPc>(new WinPc(std::move(console), std::move(control)));
}

WinPc::WinPc(std::unique_ptr<Console> console, std::unique_ptr<ConsoleControl> control)
    : console_(std::move(console)), control_(std::move(control)), tone_(std::make_unique<Tone>()) {
  // A drive without a disk fails the call; the system puts no dialog box of its own.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  rows_ = static_cast<uint8_t>(console_->Rows());
  buffer_.assign(static_cast<std::size_t>(rows_) * Console::kColumns, platform::Cell{});
  vectors_.fill(&no_op_handler_);
  vectors_[platform::vectors::kCriticalError] = &fail_handler_;
  const unsigned code_page = DosCodePage();
  dos_ = std::make_unique<WinDos>(
      [this](uint8_t code) { return vectors_[platform::vectors::kCriticalError]->Interrupt(code); }, code_page,
      DosEnvironmentStrings(code_page), DosProgramPath(code_page));
}

WinPc::~WinPc() {
  tone_->Finish();
  console_->Restore();
  control_->HoldEnd(false);
  std::fputs(standard_error_.c_str(), stderr);
  if (!console_->failure().empty()) std::fprintf(stderr, "dovoze: %s\n", console_->failure().c_str());
}

// ---- Breaks -------------------------------------------------------------------------------

void WinPc::Entered() { DispatchBreaks(); }

bool WinPc::DispatchBreaks() {
  int breaks = control_->TakeBreaks();
  for (int i = 0; i < breaks; ++i) {
    keys_.push_front(kBreakKey);
    vectors_[platform::vectors::kCtrlBreak]->Interrupt(0);
  }
  return breaks > 0;
}

// A closed window ends the program, but never between a file's first write and its close.
void WinPc::HoldEndWhileWriting() { control_->HoldEnd(dos_->WritePending()); }

// ---- Console ------------------------------------------------------------------------------

void WinPc::Render() {
  console_->Draw(buffer_, cursor_position_, ConsoleCursorOf(cursor_shape_, rows_));
}

void WinPc::TakeConsoleInput() {
  for (const INPUT_RECORD& record : console_->ReadEvents()) {
    if (record.EventType != KEY_EVENT) continue;  // a new window size shows at the next frame
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    std::optional<uint16_t> code = BiosKeyOf({key.bKeyDown != 0, key.wVirtualKeyCode, key.wVirtualScanCode,
                                              static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState});
    if (!code) continue;
    for (WORD i = 0; i < std::clamp<WORD>(key.wRepeatCount, 1, kMostRepeats); ++i) keys_.push_back(*code);
  }
}

void WinPc::WaitForInput() {
  if (DispatchBreaks() || !keys_.empty()) return;
  HANDLE waits[] = {console_->input(), control_->wake()};
  WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  DispatchBreaks();
  TakeConsoleInput();
}

// ---- DOS ----------------------------------------------------------------------------------

platform::DosVersionNumber WinPc::DoDosVersion() {
  return dos_->DosVersion();
}

platform::Vector WinPc::DoGetVector(uint8_t number) {
  return vectors_[number];
}

void WinPc::DoSetVector(uint8_t number, platform::Vector handler) {
  vectors_[number] = handler != nullptr ? handler : &no_op_handler_;
}

platform::DosResult WinPc::DoOpen(std::string_view path, uint8_t access) {
  return dos_->Open(path, access);
}

platform::DosResult WinPc::DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) {
  return dos_->Read(handle, buffer, count);
}

platform::DosResult WinPc::DoWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  control_->HoldEnd(true);
  platform::DosResult result = dos_->Write(handle, buffer, count);
  HoldEndWhileWriting();
  return result;
}

platform::DosResult WinPc::DoSeek(uint16_t handle, int32_t offset, uint8_t origin) {
  return dos_->Seek(handle, offset, origin);
}

platform::DosResult WinPc::DoClose(uint16_t handle) {
  platform::DosResult result = dos_->Close(handle);
  HoldEndWhileWriting();
  return result;
}

platform::DosResult WinPc::DoCreateNew(std::string_view path, uint16_t like) {
  return dos_->CreateNew(path, like);
}

platform::DosResult WinPc::DoGetStamp(uint16_t handle) {
  return dos_->GetStamp(handle);
}

platform::DosResult WinPc::DoSetStamp(uint16_t handle, uint32_t stamp) {
  return dos_->SetStamp(handle, stamp);
}

platform::DosDate WinPc::DoToday() {
  return dos_->Today();
}

std::span<const uint8_t> WinPc::DoEnvironmentBlock() {
  return dos_->EnvironmentBlock();
}

void* WinPc::DoAllocate(std::size_t size) {
  return dos_->Allocate(size);
}

void WinPc::DoRelease(void* block, std::size_t size) {
  dos_->Release(block, size);
}

// ---- Video --------------------------------------------------------------------------------

platform::VideoInfo WinPc::DoVideo() {
  platform::VideoInfo info;
  info.mode = 3;
  info.rows = rows_;
  info.columns = Console::kColumns;
  return info;
}

uint16_t WinPc::DoMultitaskerBuffer(uint16_t segment) {
  return segment;
}

platform::Cell* WinPc::DoTextBuffer(uint16_t segment) {
  return segment == kColorSegment ? buffer_.data() : nullptr;
}

void WinPc::DoWaitRetrace() {}

uint16_t WinPc::DoCursorPosition() {
  return cursor_position_;
}

void WinPc::DoSetCursorPosition(uint16_t position) {
  cursor_position_ = position;
}

uint16_t WinPc::DoCursorShape() {
  return cursor_shape_;
}

void WinPc::DoSetCursorShape(uint16_t shape) {
  cursor_shape_ = shape;
}

// ---- Keyboard -----------------------------------------------------------------------------

bool WinPc::DoKeyWaiting() {
  TakeConsoleInput();
  return !keys_.empty();
}

uint16_t WinPc::DoReadKey() {
  TakeConsoleInput();
  while (keys_.empty()) {
    Render();
    WaitForInput();
  }
  uint16_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void WinPc::DoFlushKeys() {
  keys_.clear();
  console_->DiscardInput();
}

void WinPc::DoIdle() {
  Render();
  TakeConsoleInput();
  if (keys_.empty()) WaitForInput();
}

uint8_t WinPc::DoShiftFlags() {
  return shift_flags_;
}

void WinPc::DoSetShiftFlags(uint8_t flags) {
  shift_flags_ = flags;
}

// ---- Speaker, time, bell ------------------------------------------------------------------

void WinPc::DoSpeakerOn(uint16_t divisor) {
  Render();
  tone_->On(divisor);
}

void WinPc::DoSpeakerOff() {
  tone_->Off();
}

// The wait is the program's own, whatever the beep call does meanwhile: a break wakes it and is
// handled at once, and the wait then goes on to its end.
void WinPc::DoDelay(uint16_t milliseconds) {
  Render();
  tone_->Sound(milliseconds);
  const int64_t deadline = NowMs() + milliseconds;
  bool sounding = true;
  for (int64_t left = milliseconds; left > 0; left = deadline - NowMs()) {
    HANDLE waits[] = {control_->wake(), tone_->done()};
    DWORD woke = WaitForMultipleObjects(sounding ? 2 : 1, waits, FALSE, static_cast<DWORD>(left));
    if (woke == WAIT_OBJECT_0) DispatchBreaks();
    if (woke == WAIT_OBJECT_0 + 1) {
      sounding = false;
      if (tone_->TakeFailure()) console_->Bell();
    }
  }
  tone_->Finish();
  if (tone_->TakeFailure()) console_->Bell();
  DispatchBreaks();
}

void WinPc::DoBell() {
  Render();  // the bell goes with what the program shows at that moment
  console_->Bell();
}

// ---- Mouse, standard output ---------------------------------------------------------------

bool WinPc::DoMouseReset() {
  return false;
}

void WinPc::DoMouseShow() {}

void WinPc::DoMouseHide() {}

// The screen services show these bytes themselves.
void WinPc::DoStandardOutput(std::span<const uint8_t>) {}

std::vector<std::string> WinPc::DoNativeNames(std::string_view path) { return dos_->NativeNames(path); }

std::string WinPc::DoNativePath(std::string_view path) { return WinDos::NativePath(path); }

std::string WinPc::DoTakeFailureReason() { return dos_->TakeFailureReason(); }

// Held until the console is given back, below what the screen left.
void WinPc::DoStandardError(std::string_view line) { standard_error_ += line; }

// ---- The end ------------------------------------------------------------------------------

void WinPc::EndProgram(uint8_t exit_code) {
  DispatchBreaks();
  Render();
  tone_->Finish();
  console_->Restore();
  dos_->CloseAll();
  control_->HoldEnd(false);
  throw platform::ProgramEnded{exit_code};
}

}  // namespace dovoze::win
