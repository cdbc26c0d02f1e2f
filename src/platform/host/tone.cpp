#include "platform/host/tone.h"

#include <sys/ioctl.h>

#include <cerrno>

#ifdef __linux__
#include <linux/kd.h>
#endif

namespace dovoze::host {

Tone::Tone(int tty_fd) : tty_fd_(tty_fd) {
#ifdef __linux__
  // Only a virtual console has a keyboard type; silencing it tells whether we may sound it.
  char type = 0;
  speaker_ = ::ioctl(tty_fd_, KDGKBTYPE, &type) == 0 && ::ioctl(tty_fd_, KIOCSOUND, 0) == 0;
#endif
}

int Tone::On(uint16_t divisor) {
#ifdef __linux__
  if (speaker_ && ::ioctl(tty_fd_, KIOCSOUND, static_cast<unsigned long>(divisor)) != 0) return errno;
#else
  (void)divisor;
#endif
  return 0;
}

int Tone::Off() {
#ifdef __linux__
  if (speaker_ && ::ioctl(tty_fd_, KIOCSOUND, 0) != 0) return errno;
#endif
  return 0;
}

}  // namespace dovoze::host
