#include "platform/host/host_pc.h"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_dos.h"
#include "platform/host/key_decoder.h"
#include "platform/host/renderer.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/host/tone.h"

extern char** environ;

namespace dovoze::host {
namespace {

constexpr int kColumns = 80;
constexpr int kMinRows = 25;
// The smallest terminal that shows the whole run: row 24 holds the cursor after the final line.
constexpr int kNeededColumns = kColumns;
constexpr int kNeededRows = 24;
constexpr int kMaxRows = 255;  // the BIOS keeps rows in a byte
using platform::kColorSegment;
constexpr uint16_t kBreakKey = platform::kCtrlBreakCode;
// The PC's keyboard buffer: a key typed while it is full is lost. Without a bound, every key of
// a paste that a question refuses costs a beep of its own.
constexpr std::size_t kKeyBufferSize = 15;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The installed locale's own character set, for a locale name that does not say. The process's
// own locale is left as it was.
bool InstalledLocaleIsUtf8() {
  std::string previous = std::setlocale(LC_CTYPE, nullptr);
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && NamesUtf8(codeset);
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

std::string_view RestoreSequenceFor(CursorShapes shapes) {
  return shapes == CursorShapes::ConsoleSize ? kConsoleRestoreSequence : kRestoreSequence;
}

std::vector<std::string> EnvironmentStrings() {
  std::vector<std::string> strings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) strings.emplace_back(*entry);
  return strings;
}

bool ProgramPath(std::string& path, std::string& error) {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0 || static_cast<std::size_t>(n) == buffer.size()) {
    error = std::string("cannot find the running program: /proc/self/exe: ") +
            std::strerror(n < 0 ? errno : ENAMETOOLONG);
    return false;
  }
  buffer.resize(static_cast<std::size_t>(n));
  path = buffer;
  return true;
}

// A terminal too small to show the header and the final line is refused before anything is
// drawn. One whose size cannot be read runs as before, on the PC's size.
bool TerminalIsLargeEnough(const Terminal& terminal, std::string& error) {
  Terminal::Size size;
  if (terminal.GetSize(size) != 0) return true;
  if (size.columns >= kNeededColumns && size.rows >= kNeededRows) return true;
  error = "the terminal is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) +
          " (columns x rows); it needs at least " + std::to_string(kNeededColumns) + " x " +
          std::to_string(kNeededRows);
  return false;
}

}  // namespace

std::unique_ptr<HostPc> HostPc::Open(std::string& error) {
  std::string program_path;
  if (!ProgramPath(program_path, error)) return nullptr;
  std::unique_ptr<Terminal> terminal = Terminal::Open(error);
  if (!terminal) return nullptr;
  if (!TerminalIsLargeEnough(*terminal, error)) return nullptr;
  TerminalTraits traits = TraitsOf([](const char* name) { return std::getenv(name); }, InstalledLocaleIsUtf8);
  SignalWatch::Emergency emergency;
  emergency.tty_fd = terminal->fd();
  emergency.modes = terminal->saved_modes();
  emergency.restore = RestoreSequenceFor(traits.cursor_shapes);
  emergency.speaker = Tone(terminal->fd()).speaker();
  std::unique_ptr<SignalWatch> signals = SignalWatch::Start(emergency, error);
  if (!signals) return nullptr;
  if (int e = terminal->EnterRawMode(); e != 0) {
    error = std::string("cannot set the terminal's modes: ") + std::strerror(e);
    return nullptr;
  }
  return std::unique_ptr<HostPc>(
      new HostPc(std::move(terminal), std::move(signals), traits, EnvironmentStrings(), program_path));
}

HostPc::HostPc(std::unique_ptr<Terminal> terminal, std::unique_ptr<SignalWatch> signals, const TerminalTraits& traits,
               const std::vector<std::string>& environ_strings, const std::string& program_path)
    : terminal_(std::move(terminal)), signals_(std::move(signals)), restore_(RestoreSequenceFor(traits.cursor_shapes)) {
  Terminal::Size size;
  if (int e = terminal_->GetSize(size); e != 0) NoteFailure("cannot read the terminal's size", e);
  rows_ = static_cast<uint8_t>(std::clamp(size.rows, kMinRows, kMaxRows));
  buffer_.assign(static_cast<std::size_t>(rows_) * kColumns, platform::Cell{});
  renderer_ = std::make_unique<Renderer>(Renderer::Options{traits.utf8, traits.cursor_shapes, traits.erase_fills_background}, size.rows, size.columns);
  // The keyboard buffer of the BIOS: keys beyond its room are dropped.
  decoder_ = std::make_unique<KeyDecoder>([this](uint16_t key) {
    if (keys_.size() < kKeyBufferSize) keys_.push_back(key);
  });
  tone_ = std::make_unique<Tone>(terminal_->fd());
  vectors_.fill(&no_op_handler_);
  vectors_[platform::vectors::kCriticalError] = &fail_handler_;
  dos_ = std::make_unique<HostDos>(
      [this](uint8_t code) { return vectors_[platform::vectors::kCriticalError]->Interrupt(code); },
      environ_strings, program_path);
}

HostPc::~HostPc() {
  RestoreTerminal();
  if (!failure_.empty()) std::fprintf(stderr, "dovoze: %s\n", failure_.c_str());
}

// ---- Signals ------------------------------------------------------------------------------

void HostPc::Entered() { DispatchSignals(); }

bool HostPc::DispatchSignals() {
  EndIfFatalSignalWaits();
  int breaks = signals_->TakeBreaks();
  if (breaks > 0) {
    // Presses that come while one still waits unread are that one press.
    if (std::find(keys_.begin(), keys_.end(), kBreakKey) == keys_.end()) {
      if (keys_.size() == kKeyBufferSize) keys_.pop_back();
      keys_.push_front(kBreakKey);
    }
    vectors_[platform::vectors::kCtrlBreak]->Interrupt(0);
  }
  bool stopped = signals_->TakeStopRequest();
  if (stopped) Stop();
  bool continued = signals_->TakeContinued();
  if (stopped || continued) TakeTerminalBack();
  bool resized = signals_->TakeResize();
  if (resized) RepaintAll();
  return breaks > 0 || stopped || continued || resized;
}

// As full-screen programs stop: the terminal as the shell expects it while the process is away.
// The shell's lines then start on the bottom row.
void HostPc::Stop() {
  if (int e = tone_->Off(); e != 0) NoteFailure("cannot silence the speaker", e);
  Terminal::Size size;
  if (int e = terminal_->GetSize(size); e != 0) NoteFailure("cannot read the terminal's size", e);
  std::string away = "\x1B[" + std::to_string(size.rows) + "H";
  away += restore_;
  if (int e = terminal_->WriteAll(away); e != 0) NoteFailure("cannot write to the terminal", e);
  if (int e = terminal_->RestoreModes(); e != 0) NoteFailure("cannot give the terminal back its modes", e);
  signals_->StopProcess();
}

// Back from a stop, the shell has had the terminal: its modes and whatever it showed. Taken
// again in the background, the terminal stops the process until it is in the foreground.
void HostPc::TakeTerminalBack() {
  if (int e = terminal_->EnterRawMode(); e != 0) NoteFailure("cannot set the terminal's modes", e);
  RepaintAll();  // at the size it has now: its changes went to the shell
  renderer_->Forget();
}

void HostPc::RepaintAll() {
  Terminal::Size size;
  if (int e = terminal_->GetSize(size); e != 0) NoteFailure("cannot read the terminal's size", e);
  renderer_->Resize(size.rows, size.columns);
}

// A fatal signal that came while a file was written ends the program once no file is left
// half written.
void HostPc::EndIfFatalSignalWaits() {
  int signal_number = signals_->HeldFatal();
  if (signal_number == 0 || dos_->WritePending()) return;
  signals_->EndBySignal(signal_number);
}

// ---- Terminal -----------------------------------------------------------------------------

void HostPc::Render() {
  ScreenView view;
  view.cells = buffer_.data();
  view.rows = rows_;
  view.columns = kColumns;
  view.cursor_row = cursor_position_ >> 8;
  view.cursor_column = cursor_position_ & 0xFF;
  view.cursor = StyleOfShape(cursor_shape_, rows_);
  frame_.clear();
  renderer_->Frame(view, frame_);
  if (frame_.empty()) return;
  if (int e = terminal_->WriteAll(frame_); e != 0) NoteFailure("cannot write to the terminal", e);
}

// All that the terminal holds is read, so that keys past a full buffer are dropped now rather
// than waiting in the terminal.
void HostPc::ReadTerminal() {
  uint8_t bytes[1024];
  std::size_t count = 0;
  do {
    if (int e = terminal_->ReadAvailable(bytes, sizeof bytes, count); e != 0) {
      NoteFailure("cannot read from the terminal", e);
      break;
    }
    for (std::size_t i = 0; i < count; ++i) decoder_->Add(bytes[i]);
    if (count > 0) last_input_ms_ = NowMs();
  } while (count == sizeof bytes);
  if (decoder_->Holding()) {
    decoder_->Timeout(static_cast<int>(std::min<int64_t>(NowMs() - last_input_ms_, KeyDecoder::kSettleMs)));
  }
}

void HostPc::WaitForInput() {
  if (int e = signals_->Drain(); e != 0) NoteFailure("cannot read the signal pipe", e);
  // A signal since the last frame may want a new one first.
  if (DispatchSignals() || !keys_.empty()) return;
  pollfd fds[2] = {{terminal_->fd(), POLLIN, 0}, {signals_->wake_fd(), POLLIN, 0}};
  int timeout = -1;  // nothing held: only a key or a signal ends the wait
  if (decoder_->Holding()) {
    timeout = static_cast<int>(std::clamp<int64_t>(KeyDecoder::kSettleMs - (NowMs() - last_input_ms_), 0,
                                                   KeyDecoder::kSettleMs));
  }
  if (::poll(fds, 2, timeout) < 0) {
    if (errno != EINTR) NoteFailure("cannot wait for the terminal", errno);
    return;
  }
  // The terminal hung up: end as its SIGHUP does, also when nobody sends one (a session leader
  // that ignores it, the signal blocked). A hung-up terminal reads as ready and empty forever.
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    signals_->EndOrHold(SIGHUP);
    return;
  }
  ReadTerminal();
}

void HostPc::NoteFailure(const std::string& what, int error_number) {
  if (failure_.empty()) failure_ = what + ": " + std::strerror(error_number);
}

void HostPc::RestoreTerminal() {
  if (restored_) return;
  restored_ = true;
  if (int e = tone_->Off(); e != 0) NoteFailure("cannot silence the speaker", e);
  if (int e = terminal_->WriteAll(restore_); e != 0) NoteFailure("cannot write to the terminal", e);
  if (int e = terminal_->RestoreModes(); e != 0) NoteFailure("cannot give the terminal back its modes", e);
}

// ---- DOS ----------------------------------------------------------------------------------

platform::DosVersionNumber HostPc::DoDosVersion() {
  return dos_->DosVersion();
}

platform::Vector HostPc::DoGetVector(uint8_t number) {
  return vectors_[number];
}

void HostPc::DoSetVector(uint8_t number, platform::Vector handler) {
  vectors_[number] = handler != nullptr ? handler : &no_op_handler_;
}

// An open may wait on a slow disk, and the search reads the whole file after it: what the
// program has drawn is shown first, as a PC shows it the moment it is drawn.
platform::DosResult HostPc::DoOpen(std::string_view path, uint8_t access) {
  Render();
  return dos_->Open(path, access);
}

platform::DosResult HostPc::DoRead(uint16_t handle, uint8_t* buffer, uint16_t count) {
  return dos_->Read(handle, buffer, count);
}

// A fatal signal during a write, and until the file is closed, waits: the file is never left
// half patched.
platform::DosResult HostPc::DoWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  signals_->HoldFatal(true);
  platform::DosResult result = dos_->Write(handle, buffer, count);
  signals_->HoldFatal(dos_->WritePending());
  return result;
}

platform::DosResult HostPc::DoSeek(uint16_t handle, int32_t offset, uint8_t origin) {
  return dos_->Seek(handle, offset, origin);
}

platform::DosResult HostPc::DoClose(uint16_t handle) {
  platform::DosResult result = dos_->Close(handle);
  signals_->HoldFatal(dos_->WritePending());
  EndIfFatalSignalWaits();
  return result;
}

platform::DosResult HostPc::DoGetStamp(uint16_t handle) {
  return dos_->GetStamp(handle);
}

platform::DosResult HostPc::DoSetStamp(uint16_t handle, uint32_t stamp) {
  return dos_->SetStamp(handle, stamp);
}

platform::DosDate HostPc::DoToday() {
  return dos_->Today();
}

std::span<const uint8_t> HostPc::DoEnvironmentBlock() {
  return dos_->EnvironmentBlock();
}

void* HostPc::DoAllocate(std::size_t size) {
  return dos_->Allocate(size);
}

void HostPc::DoRelease(void* block, std::size_t size) {
  dos_->Release(block, size);
}

// ---- Video --------------------------------------------------------------------------------

platform::VideoInfo HostPc::DoVideo() {
  platform::VideoInfo info;
  info.mode = 3;
  info.rows = rows_;
  info.columns = kColumns;
  return info;
}

uint16_t HostPc::DoMultitaskerBuffer(uint16_t segment) {
  return segment;
}

platform::Cell* HostPc::DoTextBuffer(uint16_t segment) {
  return segment == kColorSegment ? buffer_.data() : nullptr;
}

void HostPc::DoWaitRetrace() {}

uint16_t HostPc::DoCursorPosition() {
  return cursor_position_;
}

void HostPc::DoSetCursorPosition(uint16_t position) {
  cursor_position_ = position;
}

uint16_t HostPc::DoCursorShape() {
  return cursor_shape_;
}

void HostPc::DoSetCursorShape(uint16_t shape) {
  cursor_shape_ = shape;
}

// ---- Keyboard -----------------------------------------------------------------------------

bool HostPc::DoKeyWaiting() {
  ReadTerminal();
  return !keys_.empty();
}

uint16_t HostPc::DoReadKey() {
  ReadTerminal();
  while (keys_.empty()) {
    Render();
    WaitForInput();
    DispatchSignals();
  }
  uint16_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void HostPc::DoFlushKeys() {
  keys_.clear();
  decoder_->Clear();
  if (int e = terminal_->DiscardInput(); e != 0) NoteFailure("cannot discard the terminal's input", e);
}

void HostPc::DoIdle() {
  Render();
  ReadTerminal();
  if (keys_.empty()) WaitForInput();
}

uint8_t HostPc::DoShiftFlags() {
  return shift_flags_;
}

void HostPc::DoSetShiftFlags(uint8_t flags) {
  shift_flags_ = flags;
}

// ---- Speaker, time, bell ------------------------------------------------------------------

void HostPc::DoSpeakerOn(uint16_t divisor) {
  Render();
  if (!tone_->speaker()) {
    Bell();
    return;
  }
  if (int e = tone_->On(divisor); e != 0) NoteFailure("cannot sound the speaker", e);
}

void HostPc::DoSpeakerOff() {
  if (int e = tone_->Off(); e != 0) NoteFailure("cannot silence the speaker", e);
}

void HostPc::DoDelay(uint16_t milliseconds) {
  Render();
  int64_t deadline = NowMs() + milliseconds;
  for (int64_t left = milliseconds; left > 0; left = deadline - NowMs()) {
    if (int e = signals_->Drain(); e != 0) NoteFailure("cannot read the signal pipe", e);
    DispatchSignals();
    Render();  // after a new terminal size
    pollfd wake = {signals_->wake_fd(), POLLIN, 0};
    if (::poll(&wake, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      NoteFailure("cannot wait", errno);
      return;
    }
  }
  DispatchSignals();
}

void HostPc::DoBell() {
  Render();  // the bell goes with what the program shows at that moment
  if (int e = terminal_->WriteAll("\a"); e != 0) NoteFailure("cannot write to the terminal", e);
}

// ---- Mouse, standard output ---------------------------------------------------------------

bool HostPc::DoMouseReset() {
  return false;
}

void HostPc::DoMouseShow() {}

void HostPc::DoMouseHide() {}

// The screen services show these bytes themselves.
void HostPc::DoStandardOutput(std::span<const uint8_t>) {}

// ---- The end ------------------------------------------------------------------------------

void HostPc::EndProgram(uint8_t) {
  DispatchSignals();
  Render();
  RestoreTerminal();
  dos_->CloseAll();
  EndIfFatalSignalWaits();
}

}  // namespace dovoze::host
