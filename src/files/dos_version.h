#pragma once
#include <cstdint>

#include "platform/pc.h"

namespace dovoze {

// DOS 3.0: from here a critical-error handler may answer fail, and the environment block
// carries the program's own path.
inline constexpr uint16_t kDos3 = 0x0300;

// Major × 256 + minor (DOS 3.30 gives 031Eh).
inline uint16_t DosVersionOf(platform::Pc& pc) {
  const platform::DosVersionNumber version = pc.DosVersion();
  return static_cast<uint16_t>(version.major << 8 | version.minor);
}

}  // namespace dovoze
