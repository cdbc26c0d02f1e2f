#pragma once
// Whether the processor's 256-bit vector instructions may run, for the byte scans and copies
// that use them.
#if defined(__x86_64__) && defined(__GNUC__)
// The C library's answer, where its header is one this compiler reads (clang's C++ does not know
// the header's _Bool).
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define DOVOZE_LIBC_CPU_FEATURES 1
#endif

namespace dovoze {

// The C library has asked the processor at its own start; the compiler's check would ask it all
// again in a start-up constructor of its own, and every question to the processor is slow under
// a hypervisor.
inline bool Avx2Active() {
#if DOVOZE_LIBC_CPU_FEATURES
  static const bool active = CPU_FEATURE_ACTIVE(AVX2);
#else
  static const bool active = __builtin_cpu_supports("avx2");
#endif
  return active;
}

}  // namespace dovoze
#define DOVOZE_X86_VECTORS 1
#endif
