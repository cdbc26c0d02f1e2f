#pragma once
// Reads of one file for the read-ahead's blocks, with the kernel asked ahead for what a backward
// reader will want next. The kernel's own read-ahead follows only reads that go forwards: a file
// read backwards from the disk comes in one block's worth at a time, a fifth of the speed of a
// forward read. Once a backward read finds its bytes not in the page cache, the stretch below it
// is asked for (POSIX_FADV_WILLNEED), always some megabytes ahead, which costs no memory of the
// process. The asking is done by a thread of its own: the kernel makes the asker's pages and
// sends their reads in the asker's own time, which is then no longer the reader's. A file found in
// the page cache is asked nothing and starts no thread: a hint over cached pages still walks them,
// a third more time for the search. Where the file system cannot tell whether a read would wait
// for the disk, the hints are given.
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>

namespace dovoze::host {

class BackwardPrefetch {
 public:
  BackwardPrefetch() = default;
  BackwardPrefetch(const BackwardPrefetch&) = delete;
  BackwardPrefetch& operator=(const BackwardPrefetch&) = delete;
  ~BackwardPrefetch() { Stop(); }

  // One read at offset, as pread(2) answers it (-1 and errno on failure).
  ssize_t Read(int fd, uint64_t offset, uint8_t* into, std::size_t size);

  // Ends the asking; to be called before the descriptor is closed.
  void Stop();

 private:
  static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

  void AskBelow(int fd, uint64_t offset);
  bool StartAsker(int fd);
  void Ask();  // the asker's loop

  uint64_t last_ = 0;  // the offset of the last read
  bool cold_ = false;       // a read found the disk (or the file system could not tell)
  bool no_thread_ = false;  // none could be started: the reader asks itself

  // Shared with the asker, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  int fd_ = -1;
  uint64_t asked_ = kNone;   // the lowest offset asked for
  uint64_t wanted_ = kNone;  // asked for down to here
  bool stopping_ = false;
  std::thread asker_;
};

}  // namespace dovoze::host
