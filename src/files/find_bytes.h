#pragma once
// The byte-string search shared by the target locator and the marker search.
#include <cstdint>

namespace dovoze {

inline constexpr uint16_t kNoMatch = 0xFFFF;

// The index of the first occurrence of the m pattern bytes in the n buffer bytes, or kNoMatch
// (also for m = 0 and for n < m). Reads nothing at or beyond buffer[n].
uint16_t FindBytes(const uint8_t* buffer, uint16_t n, const uint8_t* pattern, uint16_t m);

}  // namespace dovoze
