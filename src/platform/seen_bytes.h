#pragma once
// The bytes of a file as this run last read or wrote them, place by place, up to a bound: what
// the guard holds the file's bytes against before it writes over them. A file system that keeps
// no times (FAT) shows another program's rewrite only here.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace dovoze::platform {

class SeenBytes {
 public:
  static constexpr std::size_t kMostKept = 64 * 1024;

  void Note(uint64_t at, const uint8_t* bytes, std::size_t count) {
    if (count == 0) return;
    stretches_.push_back({at, std::vector<uint8_t>(bytes, bytes + count)});
    kept_ += count;
    while (kept_ > kMostKept && stretches_.size() > 1) {
      kept_ -= stretches_.front().bytes.size();
      stretches_.pop_front();
    }
  }

  // True when each of the count bytes from at on (the file's bytes now) that this run has seen
  // is as it saw it last.
  bool StillAsSeen(uint64_t at, const uint8_t* now, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) {
      const uint64_t place = at + i;
      for (auto it = stretches_.rbegin(); it != stretches_.rend(); ++it) {
        if (place < it->at || place >= it->at + it->bytes.size()) continue;
        if (it->bytes[static_cast<std::size_t>(place - it->at)] != now[i]) return false;
        break;
      }
    }
    return true;
  }

  void Clear() {
    stretches_.clear();
    kept_ = 0;
  }

 private:
  struct Stretch {
    uint64_t at;
    std::vector<uint8_t> bytes;
  };
  std::deque<Stretch> stretches_;  // the oldest first
  std::size_t kept_ = 0;
};

}  // namespace dovoze::platform
