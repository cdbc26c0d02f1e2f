#pragma once
// The critical-error trap: DOS never puts its own question to the user. A critical error is
// recorded and the call fails (DOS 3.0 on) or the error is ignored (earlier); the files'
// TrapIoResult merges the recorded error into the last I/O result.
#include <cstdint>

#include "platform/pc.h"

namespace dovoze {

// The high byte of a merged result when DOS handed over critical-error code 0.
inline constexpr uint8_t kCriticalCodeZero = 13;

class CriticalErrorTrap final : public platform::InterruptHandler {
 public:
  explicit CriticalErrorTrap(platform::Pc& pc) : pc_(pc) {}
  CriticalErrorTrap(const CriticalErrorTrap&) = delete;
  CriticalErrorTrap& operator=(const CriticalErrorTrap&) = delete;

  uint8_t CriticalErrorPending = 0;
  uint8_t CriticalErrorCode = 0;
  uint8_t DosCanFail = 1;
  platform::Vector PreviousCriticalVector = nullptr;

  // Takes over vector 24h and registers RestoreCriticalErrorTrap as a termination step.
  void InstallCriticalErrorTrap();
  // The termination step: vector 24h goes back.
  void RestoreCriticalErrorTrap();
  // Entered by DOS in the middle of a failing call; answers with the action for DOS.
  uint8_t CriticalErrorHandler(uint8_t code);
  uint8_t Interrupt(uint8_t code) override { return CriticalErrorHandler(code); }

  // Takes the recorded critical error: DOS's code (kCriticalCodeZero for code 0), or 0 when
  // none is pending.
  uint8_t TakeCriticalError();

 private:
  platform::Pc& pc_;
};

}  // namespace dovoze
