#pragma once
// Reads of one file for the read-ahead's blocks, with the kernel asked ahead for what a backward
// reader will want next. The kernel's own read-ahead follows only reads that go forwards: a file
// read backwards from the disk comes in one block's worth at a time, a fifth of the speed of a
// forward read. Once a backward read finds its bytes not in the page cache, the stretch below it
// is asked for (POSIX_FADV_WILLNEED), always a few megabytes ahead, which costs no memory of the
// process. A file found in the page cache is asked nothing: a hint over cached pages still walks
// them, a third more time for the search. Where the file system cannot tell whether a read would
// wait for the disk, the hints are given.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace dovoze::host {

class BackwardPrefetch {
 public:
  // One read at offset, as pread(2) answers it (-1 and errno on failure).
  ssize_t Read(int fd, uint64_t offset, uint8_t* into, std::size_t size);

 private:
  static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

  void AskBelow(int fd, uint64_t offset);

  uint64_t last_ = 0;        // the offset of the last read
  // The lowest offset asked for; kNone until a read found the disk (or could not tell).
  uint64_t asked_ = kNone;
};

}  // namespace dovoze::host
