#include "files/critical_error_trap.h"

#include "files/dos_version.h"

namespace dovoze {

void CriticalErrorTrap::InstallCriticalErrorTrap() {
  PreviousCriticalVector = pc_.GetVector(platform::vectors::kCriticalError);
  DosCanFail = DosVersionOf(pc_) >= kDos3 ? 1 : 0;
  pc_.SetVector(platform::vectors::kCriticalError, this);
  CriticalErrorPending = 0;
  CriticalErrorCode = 0;
  pc_.AddTerminationStep([this] { RestoreCriticalErrorTrap(); });
}

void CriticalErrorTrap::RestoreCriticalErrorTrap() {
  pc_.SetVector(platform::vectors::kCriticalError, PreviousCriticalVector);
  CriticalErrorPending = 0;
}

uint8_t CriticalErrorTrap::CriticalErrorHandler(uint8_t code) {
  CriticalErrorPending = 1;
  CriticalErrorCode = code;
  const platform::CriticalAction action =
      DosCanFail == 1 ? platform::CriticalAction::Fail : platform::CriticalAction::Ignore;
  return static_cast<uint8_t>(action);
}

uint8_t CriticalErrorTrap::TakeCriticalError() {
  if (CriticalErrorPending != 1) return 0;
  const uint8_t code = CriticalErrorCode != 0 ? CriticalErrorCode : kCriticalCodeZero;
  CriticalErrorCode = 0;
  CriticalErrorPending = 0;
  return code;
}

}  // namespace dovoze
