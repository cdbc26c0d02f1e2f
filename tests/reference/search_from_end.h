#pragma once
// Plain references for the byte-string searches, written from their definitions rather than
// from the code under test: the first match in a buffer, and the match that a search from the
// end of a file in 4096-byte chunks reports.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace dovoze::reference {

inline constexpr int64_t kChunk = 4096;

// The lowest i with the m pattern bytes at buffer[i], or -1 (also for m = 0 and n < m).
inline int64_t FirstMatch(std::span<const uint8_t> buffer, std::span<const uint8_t> pattern) {
  if (pattern.empty() || buffer.size() < pattern.size()) return -1;
  const uint8_t* const bytes = buffer.data();
  const std::size_t n = buffer.size(), m = pattern.size();
  for (std::size_t i = 0; i + m <= n; ++i) {
    if (bytes[i] == pattern[0] && std::memcmp(bytes + i, pattern.data(), m) == 0) return static_cast<int64_t>(i);
  }
  return -1;
}

struct ChunkedResult {
  int64_t position = 0;  // 0: no match, or a match only at byte 0
  int chunks = 0;        // chunks read, each one read call
};

// The chunks run from the end of the file: the first is its last 4096 bytes (all of it when
// shorter); each earlier one is the 4096 - L bytes before the one after it (fewer at the start
// of the file) followed by the L bytes where that one begins. The answer is the lowest match
// wholly inside the chunk nearest the end that holds any.
inline ChunkedResult SearchFromEnd(std::span<const uint8_t> file, std::span<const uint8_t> pattern) {
  const int64_t size = static_cast<int64_t>(file.size());
  const int64_t l = static_cast<int64_t>(pattern.size());
  ChunkedResult result;
  int64_t start = std::max<int64_t>(size - kChunk, 0);
  int64_t end = size;
  for (;;) {
    ++result.chunks;
    const int64_t hit = FirstMatch(file.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)), pattern);
    if (hit >= 0) {
      result.position = start + hit;
      return result;
    }
    if (start == 0) return result;
    end = start + l;
    start = std::max<int64_t>(start - (kChunk - l), 0);
  }
}

}  // namespace dovoze::reference
