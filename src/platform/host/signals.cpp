#include "platform/host/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/host/mapped_reads.h"

#ifdef __linux__
#include <linux/kd.h>
#endif

namespace dovoze::host {
namespace {

enum class Answer {
  Break,           // the Ctrl-Break key
  Resize,          // a new terminal size
  StopRequest,     // stop when the host may
  Continue,        // back from a stop
  EndWithStatus,   // the terminal given back, then status 128 + the signal
  EndAsTheSignal,  // the terminal given back, then the signal's own end
  Crash,           // the same, at once: a crash cannot wait for a write to finish
  Ignore,
};

struct Handled {
  int signal;
  Answer answer;
};

// SIGXFSZ is ignored: a write past the file-size limit then fails with EFBIG, which the host
// reports as a full disk, instead of ending the program with the terminal left raw.
constexpr Handled kSignals[] = {
    {SIGINT, Answer::Break},
    {SIGWINCH, Answer::Resize},
    {SIGTSTP, Answer::StopRequest},
    {SIGCONT, Answer::Continue},
    {SIGTERM, Answer::EndWithStatus},
    {SIGHUP, Answer::EndWithStatus},
    {SIGQUIT, Answer::EndWithStatus},
    {SIGUSR1, Answer::EndAsTheSignal},
    {SIGUSR2, Answer::EndAsTheSignal},
    {SIGALRM, Answer::EndAsTheSignal},
    {SIGPWR, Answer::EndAsTheSignal},
    {SIGXCPU, Answer::EndAsTheSignal},
    {SIGVTALRM, Answer::EndAsTheSignal},
    {SIGPROF, Answer::EndAsTheSignal},
    {SIGSEGV, Answer::Crash},
    {SIGBUS, Answer::Crash},
    {SIGFPE, Answer::Crash},
    {SIGILL, Answer::Crash},
    {SIGABRT, Answer::Crash},
    {SIGTRAP, Answer::Crash},
    {SIGSYS, Answer::Crash},
    {SIGXFSZ, Answer::Ignore},
};
constexpr std::size_t kHandledCount = std::size(kSignals);

std::size_t IndexOf(int signal_number) {
  std::size_t i = 0;
  while (i < kHandledCount && kSignals[i].signal != signal_number) ++i;
  return i;
}

Answer AnswerTo(int signal_number) {
  const std::size_t i = IndexOf(signal_number);
  return i < kHandledCount ? kSignals[i].answer : Answer::EndWithStatus;
}

bool Ends(Answer answer) {
  return answer == Answer::EndWithStatus || answer == Answer::EndAsTheSignal || answer == Answer::Crash;
}

// What a non-blocking terminal takes at once; the rest is dropped. Safe in a signal handler.
void WriteWhatGoes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A signal handler reaches its watch only through a process-wide pointer; it is set for the
// life of one watch and never holds more than that one.
std::atomic<SignalWatch*> active_watch{nullptr};

}  // namespace

struct SignalWatch::Previous {
  std::array<struct sigaction, kHandledCount> actions{};
};

std::unique_ptr<SignalWatch> SignalWatch::Start(const Emergency& emergency, std::string& error) {
  std::unique_ptr<SignalWatch> watch(new SignalWatch());
  watch->emergency_ = emergency;
  if (::pipe2(watch->pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot make the signal pipe: ") + std::strerror(errno);
    return nullptr;
  }
  SignalWatch* none = nullptr;
  if (!active_watch.compare_exchange_strong(none, watch.get())) {
    error = "the terminal is already in use by this process";
    return nullptr;
  }
  watch->previous_ = std::make_unique<Previous>();
  for (std::size_t i = 0; i < kHandledCount; ++i) {
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    for (const Handled& h : kSignals) {
      if (h.answer != Answer::Crash) sigaddset(&action.sa_mask, h.signal);
    }
    action.sa_flags = SA_RESTART;
    switch (kSignals[i].answer) {
      case Answer::Break: action.sa_handler = OnBreak; break;
      case Answer::Resize: action.sa_handler = OnResize; break;
      case Answer::StopRequest: action.sa_handler = OnStopRequest; break;
      case Answer::Continue: action.sa_handler = OnContinue; break;
      case Answer::Ignore: action.sa_handler = SIG_IGN; break;
      default: action.sa_handler = OnEnd; break;
    }
    // A fault in a copy out of a mapped file is that copy's to recover from, not the end.
    if (kSignals[i].signal == SIGBUS) {
      action.sa_flags |= SA_SIGINFO;
      action.sa_sigaction = OnBusFault;
    }
    struct sigaction& previous = watch->previous_->actions[i];
    bool installed = ::sigaction(kSignals[i].signal, &action, &previous) == 0;
    bool own = installed;
    // Whoever started the program asked for it to live through that signal.
    if (installed && Ends(kSignals[i].answer) && previous.sa_handler == SIG_IGN) {
      installed = ::sigaction(kSignals[i].signal, &previous, nullptr) == 0;
      own = false;
    }
    if (own && kSignals[i].signal == SIGBUS) SetMappedFaultsHandled(true);
    if (!installed) {
      error = std::string("cannot install a signal handler: ") + std::strerror(errno);
      SetMappedFaultsHandled(false);
      for (std::size_t k = 0; k < i; ++k) ::sigaction(kSignals[k].signal, &watch->previous_->actions[k], nullptr);
      watch->previous_.reset();
      return nullptr;
    }
  }
  return watch;
}

SignalWatch::~SignalWatch() {
  if (previous_) {
    SetMappedFaultsHandled(false);
    for (std::size_t i = 0; i < kHandledCount; ++i) {
      ::sigaction(kSignals[i].signal, &previous_->actions[i], nullptr);
    }
  }
  SignalWatch* self = this;
  active_watch.compare_exchange_strong(self, nullptr);
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void SignalWatch::KeepUntilExit(std::unique_ptr<SignalWatch> watch) {
  if (!watch) return;
  watch->terminal_given_back_.store(true);
  watch->hold_fatal_.store(false);  // no file is left to finish
  // Still reachable through active_watch: the handlers use it until the process is gone.
  [[maybe_unused]] SignalWatch* kept = watch.release();
}

int SignalWatch::Drain() {
  char bytes[64];
  for (;;) {
    ssize_t n = ::read(pipe_[0], bytes, sizeof bytes);
    if (n > 0) continue;
    if (n == 0 || errno == EAGAIN) return 0;
    if (errno != EINTR) return errno;
  }
}

void SignalWatch::Wake() {
  pending_.Raise();
  int saved = errno;
  // A full pipe already wakes the waits: a failed write loses nothing.
  [[maybe_unused]] ssize_t n = ::write(pipe_[1], "s", 1);
  errno = saved;
}

void SignalWatch::StopProcess() {
  struct sigaction stop{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction own{};
  if (::sigaction(SIGTSTP, &stop, &own) != 0) return;
  ::raise(SIGTSTP);  // delivered before raise returns: the process stops here
  ::sigaction(SIGTSTP, &own, nullptr);
}

void SignalWatch::EndOrHold(int signal_number) {
  if (hold_fatal_.load()) {
    held_fatal_.store(signal_number);
    Wake();
    return;
  }
  EndBySignal(signal_number);
}

void SignalWatch::EndBySignal(int signal_number) const {
  if (!terminal_given_back_.load()) GiveTerminalBack();
  if (AnswerTo(signal_number) == Answer::EndWithStatus) ::_exit(128 + signal_number);
  EndAsBefore(signal_number);
}

// Nothing here may wait: a terminal that stopped reading, a stalled link or a background
// process group must not keep the process from ending.
void SignalWatch::GiveTerminalBack() const {
  const int fd = emergency_.tty_fd;
  // In the background, the terminal's calls raise SIGTTOU, which would stop the process for
  // good; blocked, they go through.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
#ifdef __linux__
  if (emergency_.speaker) ::ioctl(fd, KIOCSOUND, 0);
#endif
  // The modes and the typed keys belong to whoever has the terminal in the foreground.
  const bool foreground = ::tcgetpgrp(fd) == ::getpgrp();
  if (foreground) {
    // What was typed is not the shell's, and output the terminal has not taken would hold the
    // restore behind it.
    ::tcflush(fd, TCIOFLUSH);
    ::tcsetattr(fd, TCSANOW, &emergency_.modes);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // Only the foreground's screen is ours to move about on.
  if (foreground && drawn_.load()) WriteWhatGoes(fd, emergency_.below);
  WriteWhatGoes(fd, emergency_.restore);
  if (cursor_styled_.load()) WriteWhatGoes(fd, emergency_.cursor_reset);
}

// With the action found at start (the default one, or a sanitizer's report), the signal ends
// the process as it would have without the watch.
void SignalWatch::EndAsBefore(int signal_number) const {
  const std::size_t i = IndexOf(signal_number);
  if (previous_ && i < kHandledCount) ::sigaction(signal_number, &previous_->actions[i], nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::raise(signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signal_number);  // an action found that returns
}

void SignalWatch::OnBreak(int) {
  SignalWatch* watch = active_watch.load();
  if (!watch) return;
  watch->breaks_.fetch_add(1);
  watch->Wake();
}

void SignalWatch::OnResize(int) {
  SignalWatch* watch = active_watch.load();
  if (!watch) return;
  watch->resized_.store(true);
  watch->Wake();
}

void SignalWatch::OnStopRequest(int) {
  SignalWatch* watch = active_watch.load();
  if (!watch) return;
  watch->stop_requested_.store(true);
  watch->Wake();
}

void SignalWatch::OnContinue(int) {
  SignalWatch* watch = active_watch.load();
  if (!watch) return;
  watch->continued_.store(true);
  watch->Wake();
}

void SignalWatch::OnEnd(int signal_number) {
  SignalWatch* watch = active_watch.load();
  if (!watch) ::_exit(128 + signal_number);
  if (AnswerTo(signal_number) == Answer::Crash) watch->EndBySignal(signal_number);
  watch->EndOrHold(signal_number);
}

void SignalWatch::OnBusFault(int signal_number, siginfo_t* info, void*) {
  // Only the kernel's own report of a fault names an address (a SIGBUS sent by kill does not).
  if (info->si_code > 0 && RecoverMappedFault(info->si_addr)) return;
  OnEnd(signal_number);
}

}  // namespace dovoze::host
