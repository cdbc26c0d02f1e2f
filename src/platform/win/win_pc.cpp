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

// The BIOS keeps 15 keys; a held key repeats no further than that.
constexpr WORD kMostRepeats = platform::RealPc::kKeyBufferSize;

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
    : RealPc(static_cast<uint8_t>(console->Rows()), control->pending()),
      console_(std::move(console)),
      control_(std::move(control)),
      tone_(std::make_unique<Tone>()) {
  // A drive without a disk fails the call; the system puts no dialog box of its own.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const unsigned code_page = DosCodePage();
  UseDos(std::make_unique<WinDos>([this](uint8_t code) { return RaiseCriticalError(code); }, code_page,
                                  DosEnvironmentStrings(code_page), DosProgramPath(code_page)));
}

WinPc::~WinPc() {
  GiveBack();
  control_->HoldEnd(false);
  if (!console_->failure().empty()) std::fprintf(stderr, "dovoze: %s\n", console_->failure().c_str());
}

// ---- Breaks and the end -------------------------------------------------------------------

bool WinPc::HandleEvents() {
  const bool broke = control_->TakeBreaks() > 0;
  if (broke) PressBreak();
  return broke;
}

// A closed window ends the program, but never between a file's first write and its close.
void WinPc::HoldEnd(bool hold) { control_->HoldEnd(hold); }

void WinPc::GiveBack() {
  tone_->Finish();
  console_->Restore();
}

// ---- Console ------------------------------------------------------------------------------

void WinPc::Render() { console_->Draw(cells(), cursor_position(), ConsoleCursorOf(cursor_shape(), rows())); }

void WinPc::TakeInput() {
  for (const INPUT_RECORD& record : console_->ReadEvents()) {
    if (record.EventType != KEY_EVENT) continue;  // a new window size shows at the next frame
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    std::optional<uint16_t> code = BiosKeyOf({key.bKeyDown != 0, key.wVirtualKeyCode, key.wVirtualScanCode,
                                              static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState});
    if (!code) continue;
    for (WORD i = 0; i < std::clamp<WORD>(key.wRepeatCount, 1, kMostRepeats); ++i) QueueKey(*code);
  }
}

void WinPc::WaitForInput() {
  HANDLE waits[] = {console_->input(), control_->wake()};
  WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  TakeInput();
}

void WinPc::DiscardInput() { console_->DiscardInput(); }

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
    if (woke == WAIT_OBJECT_0) DispatchEvents();
    if (woke == WAIT_OBJECT_0 + 1) {
      sounding = false;
      if (tone_->TakeFailure()) console_->Bell();
    }
  }
  tone_->Finish();
  if (tone_->TakeFailure()) console_->Bell();
  DispatchEvents();
}

void WinPc::DoBell() {
  Render();  // the bell goes with what the program shows at that moment
  console_->Bell();
}

}  // namespace dovoze::win
