#include "platform/host/backward_prefetch.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace dovoze::host {
namespace {

// Only the read-ahead's blocks: the guard's own small reads change nothing.
constexpr std::size_t kLeastBlock = 64 * 1024;
// Asked for in pieces of kPiece, kLead ahead of the reads: measured on a virtual disk, larger
// pieces came later (a piece arrives from its low end, the reader needs its high end first), a
// shorter lead let the reader catch up.
constexpr uint64_t kPiece = 1024 * 1024;
constexpr uint64_t kLead = 8 * 1024 * 1024;

}  // namespace

ssize_t BackwardPrefetch::Read(int fd, uint64_t offset, uint8_t* into, std::size_t size) {
  const bool backwards = offset < last_ && size >= kLeastBlock;
  last_ = offset;
  if (backwards && asked_ == kNone) {
    iovec piece = {into, size};
    const ssize_t got = ::preadv2(fd, &piece, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    if (got == static_cast<ssize_t>(size)) return got;  // all of it in the page cache
    if (got >= 0 || errno == EAGAIN || errno == EOPNOTSUPP) {
      // The disk from here on down, or a file system that cannot tell: then the hints are given
      // anyway, since a cached file pays less for them than a cold one gains.
      asked_ = offset;
    }  // any other fault: the plain read below meets it too
  }
  if (backwards && asked_ != kNone) {
    if (offset + size < asked_) asked_ = offset;  // a jump past what was asked: go on from here
    AskBelow(fd, offset);
  }
  return ::pread(fd, into, size, static_cast<off_t>(offset));
}

void BackwardPrefetch::AskBelow(int fd, uint64_t offset) {
  while (asked_ > 0 && asked_ + kLead > offset) {
    const uint64_t low = asked_ > kPiece ? asked_ - kPiece : 0;
    ::posix_fadvise(fd, static_cast<off_t>(low), static_cast<off_t>(asked_ - low), POSIX_FADV_WILLNEED);
    asked_ = low;
  }
}

}  // namespace dovoze::host
