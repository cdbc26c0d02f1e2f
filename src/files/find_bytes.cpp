#include "files/find_bytes.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "common/cpu_features.h"
#if DOVOZE_X86_VECTORS
#include <immintrin.h>
#endif

namespace dovoze {
namespace {

bool RestMatches(const uint8_t* at, const uint8_t* pattern, uint16_t m) {
  return std::memcmp(at + 1, pattern + 1, m - 1u) == 0;
}

// The first byte found by memchr, then the rest compared.
uint16_t FindByFirstByte(const uint8_t* buffer, std::size_t last, const uint8_t* pattern, uint16_t m) {
  std::size_t i = 0;
  while (i <= last) {
    const void* hit = std::memchr(buffer + i, pattern[0], last - i + 1);
    if (hit == nullptr) return kNoMatch;
    i = static_cast<std::size_t>(static_cast<const uint8_t*>(hit) - buffer);
    if (RestMatches(buffer + i, pattern, m)) return static_cast<uint16_t>(i);
    ++i;
  }
  return kNoMatch;
}

#if DOVOZE_X86_VECTORS
// The vector scans look at a block of starts at once: a bit for each start where the pattern's
// first and last bytes both match, and only there is the rest compared, so a frequent first
// byte costs no more than a rare one. The block of W starts at i loads buffer[i] to
// buffer[i + W - 1 + m - 1], so it is taken only while i + W - 1 <= last; the starts left over
// are covered by one more block that ends at last, with the bits of the starts already ruled
// out shifted away. Both need at least W starts.

uint16_t FirstMatch(const uint8_t* buffer, std::size_t base, uint64_t candidates,
                    const uint8_t* pattern, uint16_t m) {
  for (; candidates != 0; candidates &= candidates - 1) {
    const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(candidates));
    if (RestMatches(buffer + at, pattern, m)) return static_cast<uint16_t>(at);
  }
  return kNoMatch;
}

uint16_t FindBySse2(const uint8_t* buffer, std::size_t last, const uint8_t* pattern, uint16_t m) {
  constexpr std::size_t W = 32;
  const __m128i first = _mm_set1_epi8(static_cast<char>(pattern[0]));
  const __m128i final = _mm_set1_epi8(static_cast<char>(pattern[m - 1]));
  const auto sixteen = [&](std::size_t at) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + at));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + at + m - 1));
    return static_cast<uint64_t>(static_cast<uint16_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, final)))));
  };
  const auto block = [&](std::size_t at) { return sixteen(at) | sixteen(at + 16) << 16; };
  std::size_t i = 0;
  for (; i + W - 1 <= last; i += W) {
    if (uint16_t found = FirstMatch(buffer, i, block(i), pattern, m); found != kNoMatch) return found;
  }
  if (i > last) return kNoMatch;
  const std::size_t end_block = last - (W - 1);
  return FirstMatch(buffer, i, block(end_block) >> (i - end_block), pattern, m);
}

// The same with blocks of 64, stepping 128 starts at a time while nothing matches.
__attribute__((target("avx2"))) uint16_t FindByAvx2(const uint8_t* buffer, std::size_t last,
                                                    const uint8_t* pattern, uint16_t m) {
  constexpr std::size_t W = 64;
  const __m256i first = _mm256_set1_epi8(static_cast<char>(pattern[0]));
  const __m256i final = _mm256_set1_epi8(static_cast<char>(pattern[m - 1]));
  const auto lanes = [&](std::size_t at) __attribute__((target("avx2"))) {
    const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer + at));
    const __m256i tails = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer + at + m - 1));
    return _mm256_and_si256(_mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, final));
  };
  const auto block = [&](std::size_t at) __attribute__((target("avx2"))) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lanes(at)))) |
           static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lanes(at + 32)))) << 32;
  };
  std::size_t i = 0;
  for (; i + 2 * W - 1 <= last; i += 2 * W) {
    const __m256i any = _mm256_or_si256(_mm256_or_si256(lanes(i), lanes(i + 32)),
                                        _mm256_or_si256(lanes(i + 64), lanes(i + 96)));
    if (_mm256_testz_si256(any, any)) continue;
    if (uint16_t found = FirstMatch(buffer, i, block(i), pattern, m); found != kNoMatch) return found;
    if (uint16_t found = FirstMatch(buffer, i + W, block(i + W), pattern, m); found != kNoMatch) return found;
  }
  for (; i + W - 1 <= last; i += W) {
    if (uint16_t found = FirstMatch(buffer, i, block(i), pattern, m); found != kNoMatch) return found;
  }
  if (i > last) return kNoMatch;
  const std::size_t end_block = last - (W - 1);
  return FirstMatch(buffer, i, block(end_block) >> (i - end_block), pattern, m);
}
#endif

}  // namespace

uint16_t FindBytes(const uint8_t* buffer, uint16_t n, const uint8_t* pattern, uint16_t m) {
  if (m == 0 || n < m) return kNoMatch;
  // No match can begin past last, so no scan goes beyond it and no compare reaches buffer[n].
  const std::size_t last = static_cast<std::size_t>(n) - m;
  const std::size_t starts = last + 1;
#if DOVOZE_X86_VECTORS
  if (starts >= 64 && Avx2Active()) return FindByAvx2(buffer, last, pattern, m);
  if (starts >= 32) return FindBySse2(buffer, last, pattern, m);
#endif
  (void)starts;
  return FindByFirstByte(buffer, last, pattern, m);
}

}  // namespace dovoze
