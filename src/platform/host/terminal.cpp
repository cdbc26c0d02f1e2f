#include "platform/host/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dovoze::host {
namespace {

// The C library's tcsetattr reads the modes back before and after it sets them, two system
// calls more each time. The kernel's own layout of the modes is a prefix of the C library's on
// these machines, so they are set with the one ioctl.
int SetModes(int fd, const termios& modes, bool flush) {
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || \
                           defined(__arm__) || defined(__riscv))
  struct {
    tcflag_t iflag, oflag, cflag, lflag;
    cc_t line;
    cc_t cc[19];
  } kernel{modes.c_iflag, modes.c_oflag, modes.c_cflag, modes.c_lflag, modes.c_line, {}};
  std::memcpy(kernel.cc, modes.c_cc, sizeof kernel.cc);
  return ::ioctl(fd, flush ? TCSETSF : TCSETS, &kernel);
#else
  return ::tcsetattr(fd, flush ? TCSAFLUSH : TCSANOW, &modes);
#endif
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(std::string& error) {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::string("no terminal: cannot open /dev/tty: ") + std::strerror(errno);
    return nullptr;
  }
  return Adopt(fd, error);
}

std::unique_ptr<Terminal> Terminal::Adopt(int fd, std::string& error) {
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    error = std::string("no terminal: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Terminal>(new Terminal(fd, saved));
}

Terminal::~Terminal() {
  RestoreModes();
  ::close(fd_);
}

int Terminal::EnterRawMode() {
  termios raw = saved_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  // The suspend character stays a stop, as in every full-screen program; the delayed one is
  // Ctrl-Y where it exists, which the fields take.
#ifdef VDSUSP
  raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (SetModes(fd_, raw, false) != 0) return errno;
  raw_ = true;
  return 0;
}

int Terminal::RestoreModes() {
  if (!raw_) return 0;
  // After our output, and dropping what was typed and not read: it never reaches the shell.
  if (SetModes(fd_, saved_, true) != 0) return errno;
  raw_ = false;
  return 0;
}

int Terminal::GetSize(Size& size) const {
  winsize ws{};
  if (::ioctl(fd_, TIOCGWINSZ, &ws) != 0) return errno;
  // A terminal that does not know its size (a serial line) reports 0: take the PC's.
  size.rows = ws.ws_row > 0 ? ws.ws_row : 25;
  size.columns = ws.ws_col > 0 ? ws.ws_col : 80;
  return 0;
}

int Terminal::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int Terminal::ReadAvailable(uint8_t* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      count = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return errno;
  }
}

int Terminal::DiscardInput() {
  if (::tcflush(fd_, TCIFLUSH) != 0) return errno;
  return 0;
}

}  // namespace dovoze::host
