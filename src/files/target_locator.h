#pragma once
// The target locator: finds a file beside the program or along PATH, under the critical-error
// trap, so that a drive that is not ready only makes a candidate absent.
#include <cstdint>
#include <functional>

#include "common/short_string.h"
#include "files/critical_error_trap.h"
#include "files/dos_file.h"
#include "platform/pc.h"

namespace dovoze {

// Limits of the walk through the DOS environment block.
inline constexpr uint16_t kEnvironmentSearchLimit = 32767;  // bytes searched for the end
inline constexpr uint16_t kOwnPathWindow = 100;             // bytes searched for its NUL

class TargetLocator {
 public:
  TargetLocator(platform::Pc& pc, DosFileLayer& io, CriticalErrorTrap& trap) : pc_(pc), io_(io), trap_(trap) {}
  TargetLocator(const TargetLocator&) = delete;
  TargetLocator& operator=(const TargetLocator&) = delete;

  void InstallCriticalErrorTrap() { trap_.InstallCriticalErrorTrap(); }
  // Takes the last I/O result, with a recorded critical error merged into its high byte.
  uint16_t TrapIoResult();
  // Takes both and drops them, so that nothing is left over for the next call.
  void DiscardIoResult() { TrapIoResult(); }
  uint16_t DosVersion();  // major × 256 + minor
  bool FileExists(const ShortString& name);
  // True with the full path in path; false with path = name.
  bool FindOnPath(const ShortString& name, ShortString& path);
  // Every path the search tries for name, in its order, until visit answers true; true then.
  // Nothing is probed: visit decides.
  bool ForEachCandidate(const ShortString& name, const std::function<bool(const ShortString&)>& visit);

 private:
  platform::Pc& pc_;
  DosFileLayer& io_;
  CriticalErrorTrap& trap_;
};

}  // namespace dovoze
