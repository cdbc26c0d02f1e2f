#include "platform/host/mapped_reads.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>

#include "platform/copy_bytes.h"

namespace dovoze::host {
namespace {

// Below this a file is read: its search is over before a mapping and its faults would pay.
constexpr uint64_t kMapFrom = 1024 * 1024;
// The file is mapped a window at a time, so that the pages the program has passed do not stay
// counted in its resident memory; each window given back costs about 0.1 ms a 16 MiB. Each window
// reaches past its end by the largest DOS read, so that a read across two windows lies whole in
// the lower one.
constexpr uint64_t kWindow = 16 * 1024 * 1024;
constexpr uint64_t kLargestRead = 64 * 1024;
constexpr uint64_t kPage = 4096;

// The bytes being copied out of a mapping, for the handler; one copy at a time, in the thread
// that reads the files.
std::atomic<const uint8_t*> copy_from{nullptr};
std::atomic<const uint8_t*> copy_to{nullptr};
volatile std::sig_atomic_t copy_spoiled = 0;

}  // namespace

bool RecoverMappedFault(const void* address) {
  const auto* at = static_cast<const uint8_t*>(address);
  const uint8_t* from = copy_from.load(std::memory_order_relaxed);
  const uint8_t* to = copy_to.load(std::memory_order_relaxed);
  if (from == nullptr || at < from || at >= to) return false;
  // An empty page where the file has none, so that the interrupted copy can end.
  void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(at) / kPage * kPage);
  if (::mmap(page, kPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) return false;
  copy_spoiled = 1;
  return true;
}

bool MappedReads::Copy(int fd, uint64_t offset, uint8_t* into, std::size_t count) {
  if (given_up_ || count == 0 || count > kLargestRead) return false;
  if (!mapped_reads_detail::faults_handled.load(std::memory_order_relaxed)) return false;
  if (!WindowHolds(offset, count) && !MapWindowOf(fd, offset)) return false;
  // Reads from the disk are left to the reads, which ask the kernel ahead for a backward
  // reader: a mapping's faults would wait for each piece in turn.
  if (!window_cached_ || !WindowHolds(offset, count)) return false;

  const uint8_t* from = map_ + (offset - window_from_);
  const bool backward = offset < last_offset_;
  last_offset_ = offset;
  copy_spoiled = 0;
  copy_from.store(from, std::memory_order_relaxed);
  copy_to.store(from + count, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // A backward reader's copies run backwards too: the stream of addresses then only ever
  // descends, which the processor's prefetcher follows; 4 KiB pieces each copied forwards but
  // taken from the end towards the start defeat it (twice the time here).
  if (backward) {
    platform::CopyBytesDescending(into, from, count);
  } else {
    platform::CopyBytes(into, from, count);
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copy_from.store(nullptr, std::memory_order_relaxed);
  copy_to.store(nullptr, std::memory_order_relaxed);
  if (copy_spoiled) {
    Drop();
    given_up_ = true;
    return false;
  }
  return true;
}

bool MappedReads::WindowHolds(uint64_t offset, std::size_t count) const {
  return window_length_ > 0 && offset >= window_from_ && offset - window_from_ <= window_length_ &&
         count <= window_length_ - (offset - window_from_);
}

void MappedReads::Drop() {
  if (map_ != nullptr) ::munmap(const_cast<uint8_t*>(map_), static_cast<std::size_t>(window_length_));
  map_ = nullptr;
  window_length_ = 0;
  file_length_ = 0;
}

bool MappedReads::MapWindowOf(int fd, uint64_t offset) {
  if (file_length_ == 0) {
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) < kMapFrom) {
      given_up_ = true;
      return false;
    }
    file_length_ = static_cast<uint64_t>(status.st_size);
  }
  if (map_ != nullptr) ::munmap(const_cast<uint8_t*>(map_), static_cast<std::size_t>(window_length_));
  map_ = nullptr;
  window_length_ = 0;
  const uint64_t from = offset / kWindow * kWindow;
  if (from >= file_length_) return false;  // past the end as first seen: the read's to answer
  const uint64_t length = std::min(kWindow + kLargestRead, file_length_ - from);
  void* map = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd, static_cast<off_t>(from));
  if (map == MAP_FAILED) {
    given_up_ = true;
    return false;
  }
  map_ = static_cast<const uint8_t*>(map);
  window_from_ = from;
  window_length_ = length;
  unsigned char resident[(kWindow + kLargestRead) / kPage];
  const std::size_t pages = static_cast<std::size_t>((length + kPage - 1) / kPage);
  window_cached_ = ::mincore(map, static_cast<std::size_t>(length), resident) == 0 &&
                   std::all_of(resident, resident + pages, [](unsigned char page) { return (page & 1) != 0; });
  return true;
}

}  // namespace dovoze::host
