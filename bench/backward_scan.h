/* The fastest search for the last occurrence of a pattern that this machine allows: AVX2 from
   the end towards the start, 128 starts a step, a start a candidate only where the pattern's
   first and last bytes both match. Going the same way through memory as the search, it is the
   limit the benchmarks set DOVOZE beside. Shared by the C limit programs and search_bench. */
#ifndef DOVOZE_BENCH_BACKWARD_SCAN_H
#define DOVOZE_BENCH_BACKWARD_SCAN_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* The highest start in [base, base + 63] of mask's bits whose whole pattern matches, or -1. */
static inline long long BackwardCandidate(const uint8_t* data, size_t base, uint64_t mask,
                                          const uint8_t* pattern, size_t m) {
  while (mask != 0) {
    const int bit = 63 - __builtin_clzll(mask);
    if (memcmp(data + base + (size_t)bit, pattern, m) == 0) return (long long)(base + (size_t)bit);
    mask &= ~(1ull << bit);
  }
  return -1;
}

__attribute__((target("avx2"))) static inline __m256i BackwardLanes(const uint8_t* at, size_t m,
                                                                    __m256i first, __m256i final) {
  const __m256i heads = _mm256_loadu_si256((const __m256i*)at);
  const __m256i tails = _mm256_loadu_si256((const __m256i*)(at + m - 1));
  return _mm256_and_si256(_mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, final));
}

__attribute__((target("avx2"))) static inline uint64_t BackwardBlock(const uint8_t* at, size_t m,
                                                                     __m256i first, __m256i final) {
  return (uint64_t)(uint32_t)_mm256_movemask_epi8(BackwardLanes(at, m, first, final)) |
         (uint64_t)(uint32_t)_mm256_movemask_epi8(BackwardLanes(at + 32, m, first, final)) << 32;
}

/* The offset of the last occurrence of the m (>= 1) pattern bytes in the size data bytes, or -1.
   Reads nothing outside data[0, size). */
__attribute__((target("avx2"))) static inline long long ScanBackward(const uint8_t* data, size_t size,
                                                                     const uint8_t* pattern, size_t m) {
  if (m == 0 || size < m) return -1;
  const __m256i first = _mm256_set1_epi8((char)pattern[0]);
  const __m256i final = _mm256_set1_epi8((char)pattern[m - 1]);
  size_t end = size - m + 1; /* the starts left to look at are [0, end) */
  while (end >= 128) {
    const size_t base = end - 128;
    const __m256i any = _mm256_or_si256(
        _mm256_or_si256(BackwardLanes(data + base, m, first, final), BackwardLanes(data + base + 32, m, first, final)),
        _mm256_or_si256(BackwardLanes(data + base + 64, m, first, final),
                        BackwardLanes(data + base + 96, m, first, final)));
    if (!_mm256_testz_si256(any, any)) {
      long long found = BackwardCandidate(data, base + 64, BackwardBlock(data + base + 64, m, first, final), pattern, m);
      if (found < 0) found = BackwardCandidate(data, base, BackwardBlock(data + base, m, first, final), pattern, m);
      if (found >= 0) return found;
    }
    end = base;
  }
  /* Fewer than 128 starts left: one at a time. */
  while (end > 0) {
    --end;
    if (data[end] == pattern[0] && memcmp(data + end, pattern, m) == 0) return (long long)end;
  }
  return -1;
}

#endif
