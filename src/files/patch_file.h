#pragma once
// Patch-file access: a file changed in place, opened for reading and writing with its stamp
// remembered, searched from its end, read and written at a position and closed with a stamp.
#include <cstdint>

#include "common/short_string.h"
#include "files/critical_error_trap.h"
#include "files/dos_file.h"
#include "platform/pc.h"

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
inline constexpr uint8_t kLeaveStamp = 2;

class PatchFileAccess {
 public:
  PatchFileAccess(platform::Pc& pc, DosFileLayer& io, CriticalErrorTrap& trap) : pc_(pc), io_(io), trap_(trap) {}
  PatchFileAccess(const PatchFileAccess&) = delete;
  PatchFileAccess& operator=(const PatchFileAccess&) = delete;

  uint16_t FileError = 0;  // 0, 100, 101, 203 or DOS's error number
  uint8_t TimestampMode = kTodayKeepTime;

  // Each sets FileError. Positions are DOS's, unsigned 32-bit: a file reaches 4 GiB - 1.
  uint32_t OpenAndFind(const ShortString& name, PatchFile& file, const uint8_t* pattern, uint16_t length);
  void OpenPatchFile(const ShortString& name, PatchFile& file);
  uint32_t SearchFromEnd(PatchFile& file, const uint8_t* pattern, uint16_t length);
  void ReadBlockAt(PatchFile& file, uint32_t position, uint8_t* buffer, uint16_t count);
  void WriteBlockAt(PatchFile& file, uint32_t position, const uint8_t* buffer, uint16_t count);
  void ClosePatchFile(PatchFile& file);

  bool TryAllocate(void*& pointer, uint16_t size);
  void FreeAndClear(void*& pointer, uint16_t size);

 private:
  // FileError := the last I/O result, taken; returns it.
  uint16_t TakeFileError();
  void DiscardIoResult();

  platform::Pc& pc_;
  DosFileLayer& io_;
  CriticalErrorTrap& trap_;
};

}  // namespace dovoze
