#pragma once
// Reads of a large file in the page cache straight out of a mapping of it, a window at a time:
// each byte is copied once, from the page cache to the caller, where a read(2) copies it into the
// read-ahead's block first and from there again. Another program may shorten the file meanwhile; a mapped page past
// the new end then faults (SIGBUS). The fault handler puts an empty page in its place and marks
// the copy spoiled, the mapping is given up, and the caller reads the same bytes with a plain
// read, which sees the file as it now is. Mappings are used only while that handler is in place.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dovoze::host {

class MappedReads {
 public:
  MappedReads() = default;
  MappedReads(const MappedReads&) = delete;
  MappedReads& operator=(const MappedReads&) = delete;
  ~MappedReads() { Drop(); }

  // Copies count bytes at offset of the file open as fd into `into`, when the file is large,
  // the bytes lie within its length as mapped and all are in the page cache, and nothing faulted
  // on the way. False otherwise: then the caller reads them, and `into` holds nothing sure.
  bool Copy(int fd, uint64_t offset, uint8_t* into, std::size_t count);

  // The file's length changed through this descriptor, or it is about to close.
  void Drop();

 private:
  bool WindowHolds(uint64_t offset, std::size_t count) const;
  bool MapWindowOf(int fd, uint64_t offset);

  const uint8_t* map_ = nullptr;  // a window of the file, mapped
  uint64_t window_from_ = 0;      // its offset in the file
  uint64_t window_length_ = 0;    // bytes mapped; 0 when none
  bool window_cached_ = false;    // mincore(2) found all its pages in the page cache
  uint64_t file_length_ = 0;      // as when the first window was mapped
  bool given_up_ = false;         // no mapping, or one that faulted: reads from now on
  uint64_t last_offset_ = 0;      // the last copy's, to copy in the reads' own direction
};

// For the SIGBUS handler (async-signal-safe): true when the fault at address hit a copy out of a
// mapping, which is then spoiled and may go on; false for any other fault.
bool RecoverMappedFault(const void* address);

namespace mapped_reads_detail {
inline std::atomic<bool> faults_handled{false};
}  // namespace mapped_reads_detail

// Whether a SIGBUS handler that asks RecoverMappedFault first is in place. Inline: the signal
// watch sets it before the first screen, where a call into this file's code would fault its page in.
inline void SetMappedFaultsHandled(bool handled) { mapped_reads_detail::faults_handled.store(handled); }

}  // namespace dovoze::host
