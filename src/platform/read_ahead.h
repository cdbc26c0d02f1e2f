#pragma once
// Reads of one open file served from the last block read from it: large page-aligned reads at
// the file's offsets instead of one small read (and one move) per DOS call. The program reads
// VOV.EXE backwards in 4 KiB steps; each block holds many of them, and a block is placed ahead
// of the reads in whichever direction they go.
//
// A block is only ever the bytes the file held when it was read: it is dropped at every write
// through the same handle and whenever the file is seen to have changed (Forget, CheckFile), and
// a read past the end of a block that the file's end cut short asks the file again, so that a
// file that grew meanwhile shows its new bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/copy_bytes.h"
#include "platform/file_primitives.h"

namespace dovoze::platform {

class ReadAhead {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;
  static constexpr std::size_t kPageSize = 4096;

  // What a read from the file, or from this cache, came to: the bytes got, or a DOS error.
  struct Got {
    uint32_t count = 0;
    uint16_t error = 0;
  };

  // The same, first asking copy_cached(offset, into, count) to copy all count bytes straight out
  // of the host's cache, which it may refuse (false); a block is read only then.
  template <class ReadFile, class CopyCached>
  Got Read(uint64_t position, uint8_t* out, uint32_t count, ReadFile&& read, CopyCached&& copy_cached) {
    if (copy_cached(position, out, count)) return {count, 0};
    return Read(position, out, count, read);
  }

  // Count bytes at position into out. read(into, size, offset) reads the file itself, as pread
  // does, with the caller's error handling. Bytes got before a failure are reported without its
  // error, so the next read meets it.
  template <class ReadFile>
  Got Read(uint64_t position, uint8_t* out, uint32_t count, ReadFile&& read) {
    Got got;
    bool at_end = false;  // the file ended within this call's own read: no second ask
    while (got.count < count) {
      const uint64_t at = position + got.count;
      if (!Holds(at)) {
        if (at_end) break;
        Got filled = Fill(at, count - got.count, read);
        if (filled.error) {
          if (got.count == 0) got.error = filled.error;
          break;
        }
        if (filled.count < kBlockSize) at_end = true;
        if (!Holds(at)) break;  // the file ends at or before at
      }
      const std::size_t offset = static_cast<std::size_t>(at - start_);
      const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(length_ - offset, count - got.count));
      CopyBytes(out + got.count, block_.get() + offset, take);
      got.count += take;
    }
    return got;
  }

  // The file changed through this handle (a write, a new length): nothing held is sure any more.
  void Forget() { length_ = 0; }

  // Compares what the file system says of the file now with what it said last time, and forgets
  // the block when the file changed meanwhile (its length or its change time moved).
  // Where the file system keeps no change time, its modification time stands in.
  void CheckFile(const FileState& state) {
    const FileTime changed = state.changed.value_or(state.modified);
    if (seen_ && (state.size != size_ || changed != changed_)) Forget();
    seen_ = true;
    size_ = state.size;
    changed_ = changed;
  }

 private:
  struct FreeAligned {
    void operator()(uint8_t* bytes) const { ::operator delete[](bytes, std::align_val_t{kPageSize}); }
  };

  bool Holds(uint64_t at) const { return length_ > 0 && at >= start_ && at < start_ + length_; }

  // Reads the block that holds at: behind at when the reads go backwards (at lies before the
  // block held), from the page of at on otherwise.
  template <class ReadFile>
  Got Fill(uint64_t at, uint32_t wanted, ReadFile& read) {
    if (!block_) {
      block_.reset(static_cast<uint8_t*>(::operator new[](kBlockSize, std::align_val_t{kPageSize})));
    }
    uint64_t start = at / kPageSize * kPageSize;
    if (length_ > 0 && at < start_) {
      const uint64_t end = (at + wanted + kPageSize - 1) / kPageSize * kPageSize;
      start = end > kBlockSize ? end - kBlockSize : 0;
    }
    length_ = 0;
    Got got = read(block_.get(), kBlockSize, start);
    if (got.error) return got;
    start_ = start;
    length_ = got.count;
    return got;
  }

  std::unique_ptr<uint8_t[], FreeAligned> block_;
  uint64_t start_ = 0;    // the file offset of the block's first byte
  std::size_t length_ = 0;  // bytes held; 0 holds nothing

  bool seen_ = false;  // the file's length and change time as last seen
  uint64_t size_ = 0;
  FileTime changed_ = 0;
};

}  // namespace dovoze::platform
