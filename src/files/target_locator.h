#pragma once
// Limits of the walk through the DOS environment block.
#include <cstdint>

namespace dovoze {

inline constexpr uint16_t kEnvironmentSearchLimit = 32767;  // bytes searched for the end
inline constexpr uint16_t kOwnPathWindow = 100;             // bytes searched for its NUL

}  // namespace dovoze
