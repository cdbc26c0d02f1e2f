#include "platform/host/host_pc.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_dos.h"
#include "platform/host/key_decoder.h"
#include "platform/host/own_process.h"
#include "platform/host/renderer.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"
#include "platform/host/tone.h"

namespace dovoze::host {
namespace {

constexpr int kColumns = platform::RealPc::kColumns;
constexpr int kMinRows = 25;
// The smallest terminal that shows the whole run: row 24 holds the cursor after the final line.
constexpr int kNeededColumns = kColumns;
constexpr int kNeededRows = 24;
constexpr int kMaxRows = 255;  // the BIOS keeps rows in a byte

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int64_t kQuietUs = 1000;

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

std::string RestoreSequenceFor(const TerminalTraits& traits) {
  return std::string(kRestoreSequence) + traits.keypad_off;
}

// A terminal too small to show the header and the final line is refused before anything is
// drawn. One whose size cannot be read runs as before, on the PC's size.
bool TerminalIsLargeEnough(const Terminal::Size& size, int size_error, std::string& error) {
  if (size_error != 0) return true;
  if (size.columns >= kNeededColumns && size.rows >= kNeededRows) return true;
  error = "the terminal is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) +
          " (columns x rows); it needs at least " + std::to_string(kNeededColumns) + " x " +
          std::to_string(kNeededRows);
  return false;
}

// What a run holds open at most at once: the terminal, the signal pipe's two ends, a directory
// read for a name spelled otherwise, and VOV.EXE.
constexpr int kDescriptorsNeeded = 5;

// One poll tells of a whole window of descriptors: a closed one answers POLLNVAL. The count
// stops at kDescriptorsNeeded; negative when poll refuses, as it does a window larger than the
// limit.
constexpr rlim_t kWindow = 16;

int FreeDescriptorsIn(rlim_t first, rlim_t count) {
  std::array<pollfd, kWindow> fds{};
  for (rlim_t i = 0; i < count; ++i) fds[i].fd = static_cast<int>(first + i);
  if (::poll(fds.data(), static_cast<nfds_t>(count), 0) < 0) return -1;
  int free = 0;
  for (rlim_t i = 0; i < count && free < kDescriptorsNeeded; ++i) {
    if ((fds[i].revents & POLLNVAL) != 0) ++free;
  }
  return free;
}

// Said before anything starts: with fewer free descriptors, a probe of VOV.EXE would fail and the
// run would call the file missing.
bool EnoughDescriptors(std::string& error) {
  // Almost every run has them among its first descriptors, and poll takes no more than the
  // limit allows: a first window that answers is within it, and the limit need not be read.
  if (FreeDescriptorsIn(0, kWindow) >= kDescriptorsNeeded) return true;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  // A window never reaches past the limit, where poll would refuse the whole call.
  int free = 0;
  for (rlim_t first = 0; first < limit.rlim_cur && free < kDescriptorsNeeded;) {
    const rlim_t count = std::min(kWindow, limit.rlim_cur - first);
    const int in_window = FreeDescriptorsIn(first, count);
    if (in_window < 0) return true;  // nothing known: the run goes on
    free = std::min(free + in_window, kDescriptorsNeeded);
    first += count;
  }
  if (free >= kDescriptorsNeeded) return true;
  error = "out of file descriptors: a run needs " + std::to_string(kDescriptorsNeeded) +
          " free, but only " + std::to_string(free) + " of the " + std::to_string(limit.rlim_cur) +
          " allowed (ulimit -n) are free";
  return false;
}

}  // namespace

std::unique_ptr<HostPc> HostPc::Open(std::string& error) {
  std::string program_path;
  if (!ProgramPath(program_path, error)) return nullptr;
  if (!EnoughDescriptors(error)) return nullptr;
  std::unique_ptr<Terminal> terminal = Terminal::Open(error);
  if (!terminal) return nullptr;
  Terminal::Size size;
  const int size_error = terminal->GetSize(size);
  if (!TerminalIsLargeEnough(size, size_error, error)) return nullptr;
  TerminalTraits traits = TraitsOf([](const char* name) { return std::getenv(name); }, InstalledLocaleIsUtf8);
  if (!traits.addresses_cursor) {
    const char* term = std::getenv("TERM");
    error = std::string("the terminal (TERM=") + (term != nullptr ? term : "") +
            ") cannot place its cursor; the screen needs one that can";
    return nullptr;
  }
  SignalWatch::Emergency emergency;
  emergency.tty_fd = terminal->fd();
  emergency.modes = terminal->saved_modes();
  emergency.restore = RestoreSequenceFor(traits);
  emergency.cursor_reset = traits.cursor_style_reset;
  emergency.below = std::string(kBelowScreenSequence) + std::string(kEraseBelowSequence);
  auto tone = std::make_unique<Tone>(terminal->fd());
  emergency.speaker = tone->speaker();
  std::unique_ptr<SignalWatch> signals = SignalWatch::Start(emergency, error);
  if (!signals) return nullptr;
  if (int e = terminal->EnterRawMode(); e != 0) {
    error = std::string("cannot set the terminal's modes: ") + std::strerror(e);
    return nullptr;
  }
  return std::unique_ptr<HostPc>(new HostPc(std::move(terminal), size, size_error, std::move(tone), std::move(signals),
                                            traits, EnvironmentStrings(), program_path));
}

HostPc::HostPc(std::unique_ptr<Terminal> terminal, Terminal::Size size, int size_error, std::unique_ptr<Tone> tone,
               std::unique_ptr<SignalWatch> signals, const TerminalTraits& traits,
               const std::vector<std::string>& environ_strings, const std::string& program_path)
    : RealPc(static_cast<uint8_t>(std::clamp(size.rows, kMinRows, kMaxRows)), signals->pending()),
      terminal_(std::move(terminal)),
      signals_(std::move(signals)),
      tone_(std::move(tone)),
      restore_(RestoreSequenceFor(traits)),
      cursor_reset_(traits.cursor_style_reset),
      keypad_on_(traits.keypad_on) {
  if (size_error != 0) NoteFailure("cannot read the terminal's size", size_error);
  renderer_ = std::make_unique<Renderer>(Renderer::Options{traits.utf8, traits.cursor_shapes, traits.erase_fills_background,
                                                           traits.cursor_in_default_foreground}, size.rows, size.columns);
  decoder_ = std::make_unique<KeyDecoder>([this](uint16_t key) { QueueKey(key); });
  UseDos(std::make_unique<HostDos>([this](uint8_t code) { return RaiseCriticalError(code); }, environ_strings,
                                   program_path));
}

HostPc::~HostPc() {
  // Ended without its final line (out of memory): what follows goes below the screen.
  if (!restored_ && drawn_) {
    if (int e = terminal_->WriteAll(kBelowScreenSequence); e != 0) NoteFailure("cannot write to the terminal", e);
  }
  RestoreTerminal();
  if (ends_with_process_) SignalWatch::KeepUntilExit(std::move(signals_));
  if (!failure_.empty()) std::fprintf(stderr, "dovoze: %s\n", failure_.c_str());
}

// ---- Signals ------------------------------------------------------------------------------

// A fatal signal held back while a file was being written ends the program here once it may.
bool HostPc::HandleEvents() {
  EndIfFatalSignalWaits();
  int breaks = signals_->TakeBreaks();
  if (breaks > 0) PressBreak();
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
  away += Restore();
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
  keypad_sent_ = false;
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
  if (signal_number == 0 || WritePending()) return;
  signals_->EndBySignal(signal_number);
}

// ---- Terminal -----------------------------------------------------------------------------

void HostPc::RenderWith(std::string_view after) {
  ScreenView view;
  view.cells = cells().data();
  view.rows = rows();
  view.columns = kColumns;
  view.cursor_row = cursor_position() >> 8;
  view.cursor_column = cursor_position() & 0xFF;
  view.cursor = StyleOfShape(cursor_shape(), rows());
  frame_.clear();
  if (!keypad_sent_) frame_ = keypad_on_;
  renderer_->Frame(view, frame_);
  frame_ += after;
  if (frame_.empty()) return;
  // Told before the write: a signal that ends the run during or right after it must undo all of
  // it, and undoing what never reached the terminal is harmless.
  if (!drawn_) signals_->NoteDrawn();
  if (renderer_->cursor_styled()) signals_->NoteCursorStyled();
  if (int e = terminal_->WriteAll(frame_); e != 0) NoteFailure("cannot write to the terminal", e);
  drawn_ = true;
  keypad_sent_ = true;
}

// All that the terminal holds is read, so that keys past a full buffer are dropped now rather
// than waiting in the terminal. A terminal found empty less than kQuietUs ago is not asked again
// unless a wait saw it ready: the program asks several times in a row whether a key waits, and
// a key typed in between is taken at the next look, as a keyboard's own delay would.
void HostPc::ReadTerminal(bool ready) {
  if (!ready && NowUs() < quiet_until_us_) {
    SettleHeldSequence();
    return;
  }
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
  quiet_until_us_ = NowUs() + kQuietUs;
  SettleHeldSequence();
}

void HostPc::SettleHeldSequence() {
  if (decoder_->Holding()) {
    decoder_->Timeout(static_cast<int>(std::min<int64_t>(NowMs() - last_input_ms_, KeyDecoder::kSettleMs)));
  }
}

void HostPc::WaitForInput() {
  pollfd fds[2] = {{terminal_->fd(), POLLIN, 0}, {signals_->wake_fd(), POLLIN, 0}};
  int timeout = -1;  // nothing held: only a key or a signal ends the wait
  if (decoder_->Holding()) {
    timeout = static_cast<int>(std::clamp<int64_t>(KeyDecoder::kSettleMs - (NowMs() - last_input_ms_), 0,
                                                   KeyDecoder::kSettleMs));
  }
  const int ready = ::poll(fds, 2, timeout);
  if (ready < 0) {
    if (errno != EINTR) NoteFailure("cannot wait for the terminal", errno);
    return;
  }
  // The pipe is emptied only when a signal has written to it: a byte left from a signal handled
  // before the wait ends it at once, and the caller's loop waits again.
  if ((fds[1].revents & POLLIN) != 0) {
    if (int e = signals_->Drain(); e != 0) NoteFailure("cannot read the signal pipe", e);
  }
  // The terminal hung up: end as its SIGHUP does, also when nobody sends one (a session leader
  // that ignores it, the signal blocked). A hung-up terminal reads as ready and empty forever.
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    signals_->EndOrHold(SIGHUP);
    return;
  }
  // The terminal has bytes, or a held sequence has waited long enough to settle.
  if ((fds[0].revents & POLLIN) != 0 || ready == 0) ReadTerminal(true);
}

void HostPc::NoteFailure(const std::string& what, int error_number) {
  if (failure_.empty()) failure_ = what + ": " + std::strerror(error_number);
}

void HostPc::RestoreTerminal() {
  if (restored_) return;
  restored_ = true;
  if (int e = tone_->Off(); e != 0) NoteFailure("cannot silence the speaker", e);
  if (int e = terminal_->WriteAll(Restore()); e != 0) NoteFailure("cannot write to the terminal", e);
  if (int e = terminal_->RestoreModes(); e != 0) NoteFailure("cannot give the terminal back its modes", e);
  signals_->NoteGivenBack();
}

std::string HostPc::Restore() const {
  std::string restore = drawn_ ? std::string(kEraseBelowSequence) + restore_ : restore_;
  return renderer_->cursor_styled() ? restore + cursor_reset_ : restore;
}

void HostPc::RepeatFinalLineIfHidden() {
  Terminal::Size size;
  if (standard_output().empty() || terminal_->GetSize(size) != 0) return;
  if (size.rows >= kNeededRows) return;
  // After the last frame the cursor is on the terminal's last row: the text goes below it,
  // as plain text without the bells that were heard already.
  std::string text = "\r\n";
  for (char c : standard_output()) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\a') continue;
    text += byte == '\r' || byte == '\n' || (byte >= 0x20 && byte < 0x7F) ? c : '?';
  }
  if (int e = terminal_->WriteAll(text); e != 0) NoteFailure("cannot write to the terminal", e);
}

// ---- The keyboard and the end --------------------------------------------------------------

void HostPc::DiscardInput() {
  decoder_->Clear();
  if (int e = terminal_->DiscardInput(); e != 0) NoteFailure("cannot discard the terminal's input", e);
}

void HostPc::HoldEnd(bool hold) {
  signals_->HoldFatal(hold);
  if (!hold) EndIfFatalSignalWaits();
}

void HostPc::GiveBack() {
  RestoreTerminal();
  RepeatFinalLineIfHidden();
}

// ---- Speaker, time, bell ------------------------------------------------------------------

void HostPc::DoSpeakerOn(uint16_t divisor) {
  if (!tone_->speaker()) {
    Bell();
    return;
  }
  Render();
  if (int e = tone_->On(divisor); e != 0) NoteFailure("cannot sound the speaker", e);
}

void HostPc::DoSpeakerOff() {
  if (int e = tone_->Off(); e != 0) NoteFailure("cannot silence the speaker", e);
}

// The terminal is watched too, only to know it still empty when the delay ends, so that the
// program's look for a key right after costs no read; bytes that come meanwhile wait for that
// look, as before.
void HostPc::DoDelay(uint16_t milliseconds) {
  Render();
  int64_t deadline = NowMs() + milliseconds;
  bool terminal_empty = true;
  for (int64_t left = milliseconds; left > 0; left = deadline - NowMs()) {
    DispatchEvents();
    Render();  // after a new terminal size
    pollfd fds[2] = {{signals_->wake_fd(), POLLIN, 0}, {terminal_->fd(), POLLIN, 0}};
    const int ready = ::poll(fds, terminal_empty ? 2 : 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      NoteFailure("cannot wait", errno);
      return;
    }
    if (ready > 0 && fds[1].revents != 0) terminal_empty = false;
    if (ready == 0 && terminal_empty) quiet_until_us_ = NowUs() + kQuietUs;
    if ((fds[0].revents & POLLIN) != 0) {
      if (int e = signals_->Drain(); e != 0) NoteFailure("cannot read the signal pipe", e);
    }
  }
  DispatchEvents();
}

void HostPc::DoBell() {
  RenderWith("\a");  // the bell goes with what the program shows at that moment, in the same write
}

}  // namespace dovoze::host
