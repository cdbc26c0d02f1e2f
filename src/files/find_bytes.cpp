#include "files/find_bytes.h"

#include <cstddef>
#include <cstring>

namespace dovoze {

uint16_t FindBytes(const uint8_t* buffer, uint16_t n, const uint8_t* pattern, uint16_t m) {
  if (m == 0 || n < m) return kNoMatch;
  // No match can begin past last, so the scan for the first byte stops there and the compare
  // of the rest never reaches buffer[n].
  const std::size_t last = static_cast<std::size_t>(n) - m;
  std::size_t i = 0;
  while (i <= last) {
    const void* hit = std::memchr(buffer + i, pattern[0], last - i + 1);
    if (hit == nullptr) return kNoMatch;
    i = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - buffer);
    if (std::memcmp(buffer + i + 1, pattern + 1, m - 1u) == 0) return static_cast<uint16_t>(i);
    ++i;
  }
  return kNoMatch;
}

}  // namespace dovoze
