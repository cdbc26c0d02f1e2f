#include "platform/host/backward_prefetch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace dovoze::host {
namespace {

// Only the read-ahead's blocks: the guard's own small reads change nothing.
constexpr std::size_t kLeastBlock = 64 * 1024;
// Asked for in pieces of kPiece, kLead ahead of the reads: measured on a virtual disk, larger
// pieces came later (a piece arrives from its low end, the reader needs its high end first), a
// shorter lead let the reader catch up.
constexpr uint64_t kPiece = 2 * 1024 * 1024;
constexpr uint64_t kLead = 16 * 1024 * 1024;

void Hint(int fd, uint64_t low, uint64_t high) {
  ::posix_fadvise(fd, static_cast<off_t>(low), static_cast<off_t>(high - low), POSIX_FADV_WILLNEED);
}

}  // namespace

ssize_t BackwardPrefetch::Read(int fd, uint64_t offset, uint8_t* into, std::size_t size) {
  const bool backwards = offset < last_ && size >= kLeastBlock;
  last_ = offset;
  if (backwards && !cold_) {
    iovec piece = {into, size};
    const ssize_t got = ::preadv2(fd, &piece, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    if (got == static_cast<ssize_t>(size)) return got;  // all of it in the page cache
    // The disk from here on down, or a file system that cannot tell: then the hints are given
    // anyway, since a cached file pays less for them than a cold one gains. Any other fault:
    // the plain read below meets it too.
    cold_ = got >= 0 || errno == EAGAIN || errno == EOPNOTSUPP;
  }
  if (backwards && cold_) AskBelow(fd, offset);
  return ::pread(fd, into, size, static_cast<off_t>(offset));
}

void BackwardPrefetch::AskBelow(int fd, uint64_t offset) {
  const uint64_t wanted = offset > kLead ? offset - kLead : 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A jump past what was asked goes on from the reads' new place.
    if (asked_ == kNone || offset < asked_) asked_ = offset;
    wanted_ = wanted;
    if (asker_.joinable()) {
      wake_.notify_one();
      return;
    }
  }
  if (!no_thread_ && StartAsker(fd)) return;
  no_thread_ = true;
  // No thread to be had: the reader asks itself.
  while (asked_ > wanted) {
    const uint64_t low = std::max(asked_ > kPiece ? asked_ - kPiece : 0, wanted);
    Hint(fd, low, asked_);
    asked_ = low;
  }
}

// The asker takes no signal: the program's handlers expect them on its own thread.
bool BackwardPrefetch::StartAsker(int fd) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    asker_ = std::thread([this] { Ask(); });
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

void BackwardPrefetch::Ask() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || asked_ > wanted_; });
    if (stopping_) return;
    const uint64_t high = asked_;
    const uint64_t low = std::max(high > kPiece ? high - kPiece : 0, wanted_);
    lock.unlock();
    Hint(fd_, low, high);
    lock.lock();
    asked_ = std::min(asked_, low);  // the reads may have jumped lower meanwhile
  }
}

void BackwardPrefetch::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!asker_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_one();
  asker_.join();
}

}  // namespace dovoze::host
