#pragma once
// A file changed in place: opened for reading and writing with its stamp remembered.
#include <cstdint>

#include "files/dos_file.h"

namespace dovoze {

struct PatchFile {
  DosFile Handle;
  uint32_t SavedStamp = 0;  // packed DOS date (high word) and time (low word)
};

// FileError values of the patch-file operations besides DOS's own error numbers.
inline constexpr uint16_t kShortRead = 100;
inline constexpr uint16_t kShortWrite = 101;
inline constexpr uint16_t kNoHeap = 203;

// The search reads the file backwards in chunks of this size.
inline constexpr uint16_t kSearchBufferSize = 4096;

// TimestampMode values understood by ClosePatchFile; any other sets no stamp.
inline constexpr uint8_t kRestoreStamp = 0;
inline constexpr uint8_t kTodayKeepTime = 1;

}  // namespace dovoze
