#pragma once
// The exit codes of a run. A run with the screen ends with 0 after any final line, as it always
// has; --show and --set end with one code for each way they can fail, for scripts.
#include <cstdint>

namespace dovoze::exit_code {

inline constexpr uint8_t kDone = 0;
inline constexpr uint8_t kNoTerminal = 1;
inline constexpr uint8_t kUsage = 2;  // an argument it does not know, or a setting the dialogue refuses
inline constexpr uint8_t kOutOfMemory = 3;
inline constexpr uint8_t kNotFound = 4;
inline constexpr uint8_t kOpen = 5;
inline constexpr uint8_t kNotRelease = 6;
inline constexpr uint8_t kRead = 7;
inline constexpr uint8_t kWrite = 8;
inline constexpr uint8_t kClose = 9;
inline constexpr uint8_t kBackupExists = 10;
inline constexpr uint8_t kBackup = 11;

}  // namespace dovoze::exit_code
