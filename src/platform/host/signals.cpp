#include "platform/host/signals.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <linux/kd.h>
#endif

namespace dovoze::host {
namespace {

// SIGXFSZ is ignored: a write past the file-size limit then fails with EFBIG, which the host
// reports as a full disk, instead of ending the program with the terminal left raw.
constexpr std::array<int, 6> kSignals = {SIGINT, SIGWINCH, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};

// A signal handler reaches its watch only through a process-wide pointer; it is set for the
// life of one watch and never holds more than that one.
std::atomic<SignalWatch*> active_watch{nullptr};

}  // namespace

struct SignalWatch::Previous {
  std::array<struct sigaction, kSignals.size()> actions{};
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
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction action{};
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    int s = kSignals[i];
    action.sa_handler = s == SIGINT     ? OnBreak
                        : s == SIGWINCH ? OnResize
                        : s == SIGXFSZ  ? SIG_IGN
                                        : OnFatal;
    if (::sigaction(s, &action, &watch->previous_->actions[i]) != 0) {
      error = std::string("cannot install a signal handler: ") + std::strerror(errno);
      for (std::size_t k = 0; k < i; ++k) ::sigaction(kSignals[k], &watch->previous_->actions[k], nullptr);
      watch->previous_.reset();
      return nullptr;
    }
  }
  return watch;
}

SignalWatch::~SignalWatch() {
  if (previous_) {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      ::sigaction(kSignals[i], &previous_->actions[i], nullptr);
    }
  }
  SignalWatch* self = this;
  active_watch.compare_exchange_strong(self, nullptr);
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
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

void SignalWatch::Wake() const {
  int saved = errno;
  // A full pipe already wakes the waits: a failed write loses nothing.
  [[maybe_unused]] ssize_t n = ::write(pipe_[1], "s", 1);
  errno = saved;
}

void SignalWatch::EndBySignal(int signal_number) const {
#ifdef __linux__
  if (emergency_.speaker) ::ioctl(emergency_.tty_fd, KIOCSOUND, 0);
#endif
  ::tcflush(emergency_.tty_fd, TCIFLUSH);  // what was typed is not the shell's
  ::tcsetattr(emergency_.tty_fd, TCSANOW, &emergency_.modes);
  std::string_view rest = emergency_.restore;
  while (!rest.empty()) {
    ssize_t n = ::write(emergency_.tty_fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::_exit(128 + signal_number);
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

void SignalWatch::OnFatal(int signal_number) {
  SignalWatch* watch = active_watch.load();
  if (!watch) ::_exit(128 + signal_number);
  if (watch->hold_fatal_.load()) {
    watch->held_fatal_.store(signal_number);
    watch->Wake();
    return;
  }
  watch->EndBySignal(signal_number);
}

}  // namespace dovoze::host
