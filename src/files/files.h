#pragma once
// The file services for one run: the target locator with its critical-error trap, and
// patch-file access. Every program-wide variable of the subsystem lives here and starts at its
// initial value when the object is made.
#include <cstdint>

#include "common/short_string.h"
#include "files/critical_error_trap.h"
#include "files/dos_file.h"
#include "files/find_bytes.h"
#include "files/patch_file.h"
#include "files/path_parts.h"
#include "platform/pc.h"

namespace dovoze {

class Files {
 public:
  explicit Files(platform::Pc& pc) : pc_(pc), io_(pc), trap_(pc) {}
  // The trap hands DOS and the termination chain pointers into this object.
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  uint16_t FileError = 0;     // 0, 100, 101, 203 or DOS's error number
  uint8_t TimestampMode = kTodayKeepTime;

  // ---- Target locator ----
  void InstallCriticalErrorTrap() { trap_.InstallCriticalErrorTrap(); }
  // Takes the last I/O result, with a recorded critical error merged into its high byte.
  uint16_t TrapIoResult();
  // Takes both and drops them, so that nothing is left over for the next call.
  void DiscardIoResult() { TrapIoResult(); }
  uint16_t DosVersion();  // major × 256 + minor
  uint8_t FileExists(const ShortString& name);
  // 1 with the full path in path; 0 with path = name.
  uint8_t FindOnPath(const ShortString& name, ShortString& path);

  // ---- Patch-file access; each sets FileError ----
  int32_t OpenAndFind(const ShortString& name, PatchFile& file, const uint8_t* pattern,
                      uint16_t length);
  void OpenPatchFile(const ShortString& name, PatchFile& file);
  int32_t SearchFromEnd(PatchFile& file, const uint8_t* pattern, uint16_t length);
  void ReadBlockAt(PatchFile& file, int32_t position, uint8_t* buffer, uint16_t count);
  void WriteBlockAt(PatchFile& file, int32_t position, const uint8_t* buffer, uint16_t count);
  void ClosePatchFile(PatchFile& file);

  uint8_t TryAllocate(void*& pointer, uint16_t size);
  void FreeAndClear(void*& pointer, uint16_t size);

  // The trap's bytes and the file layer, for the driver's start-up and for tests.
  CriticalErrorTrap& Trap() { return trap_; }
  DosFileLayer& Io() { return io_; }

 private:
  // FileError := the last I/O result, taken; returns it.
  uint16_t TakeFileError();

  platform::Pc& pc_;
  DosFileLayer io_;
  CriticalErrorTrap trap_;
};

}  // namespace dovoze
