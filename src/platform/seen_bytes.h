#pragma once
// The bytes of a file as this run last read or wrote them, in its last few records read and
// writes: what the guard holds the file's bytes against before it writes over them. A file system
// that keeps no times (FAT) shows another program's rewrite only here. A record is what a program
// reads to write it back (the configuration block is 17 bytes); the chunks of a search are not
// kept: copying every byte read made the search of 512 MiB about 15 % slower.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dovoze::platform {

class SeenBytes {
 public:
  static constexpr std::size_t kStretches = 4;
  static constexpr std::size_t kLargestRecord = 1024;

  // A read, kept when it is a record.
  void NoteRead(uint64_t at, const uint8_t* bytes, std::size_t count) {
    if (count <= kLargestRecord) Note(at, bytes, count);
  }

  void Note(uint64_t at, const uint8_t* bytes, std::size_t count) {
    if (count == 0) return;
    newest_ = (newest_ + 1) % kStretches;
    Stretch& stretch = stretches_[newest_];
    stretch.at = at;
    stretch.bytes.assign(bytes, bytes + count);
  }

  // True when each of the count bytes from at on (the file's bytes now) that this run has seen
  // is as it saw it last.
  bool StillAsSeen(uint64_t at, const uint8_t* now, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) {
      const uint64_t place = at + i;
      for (std::size_t age = 0; age < kStretches; ++age) {
        const Stretch& stretch = stretches_[(newest_ + kStretches - age) % kStretches];
        if (place < stretch.at || place >= stretch.at + stretch.bytes.size()) continue;
        if (stretch.bytes[static_cast<std::size_t>(place - stretch.at)] != now[i]) return false;
        break;
      }
    }
    return true;
  }

  void Clear() {
    for (Stretch& stretch : stretches_) stretch.bytes.clear();
  }

 private:
  struct Stretch {
    uint64_t at = 0;
    std::vector<uint8_t> bytes;
  };
  std::array<Stretch, kStretches> stretches_;
  std::size_t newest_ = 0;
};

}  // namespace dovoze::platform
