#include "platform/copy_bytes.h"

#include <cstring>

#include "common/cpu_features.h"
#if DOVOZE_X86_VECTORS
#include <immintrin.h>
#endif

namespace dovoze::platform {
namespace {

#if DOVOZE_X86_VECTORS
// 256-bit moves, the last one ending at the last byte. The C library takes 512-bit moves here
// where the processor has them; from a source off the cache lines' grid, as the search's 4087-byte
// reads are, a 4 KiB copy and the scan of it after took about 30 % longer that way.
__attribute__((target("avx2"))) void CopyByAvx2(uint8_t* to, const uint8_t* from, std::size_t count) {
  const auto move = [&](std::size_t at) __attribute__((target("avx2"))) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at)));
  };
  std::size_t i = 0;
  for (; i + 128 <= count; i += 128) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 32));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 64));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 96));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 32), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 64), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 96), d);
  }
  for (; i + 32 <= count; i += 32) move(i);
  if (i < count) move(count - 32);
}

__attribute__((target("avx2"))) void CopyDescendingByAvx2(uint8_t* to, const uint8_t* from, std::size_t count) {
  const auto move = [&](std::size_t at) __attribute__((target("avx2"))) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at)));
  };
  std::size_t i = count;
  for (; i >= 128; i -= 128) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i - 32));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i - 64));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i - 96));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i - 128));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i - 32), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i - 64), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i - 96), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i - 128), d);
  }
  for (; i >= 32; i -= 32) move(i - 32);
  if (i > 0) move(0);
}
#endif

}  // namespace

void CopyBytesDescending(uint8_t* to, const uint8_t* from, std::size_t count) {
#if DOVOZE_X86_VECTORS
  if (count >= 32 && Avx2Active()) return CopyDescendingByAvx2(to, from, count);
#endif
  std::memcpy(to, from, count);  // the order matters only to the prefetcher
}

void CopyBytes(uint8_t* to, const uint8_t* from, std::size_t count) {
#if DOVOZE_X86_VECTORS
  if (count >= 32 && Avx2Active()) return CopyByAvx2(to, from, count);
#endif
  std::memcpy(to, from, count);
}

}  // namespace dovoze::platform
