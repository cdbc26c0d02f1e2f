#pragma once
// The host's file calls with DOS's answer to a failing device: the critical-error handler is
// asked, and the call is tried again when it answers Retry and trying again is sound; any other
// answer fails the call, as "fail" does from DOS 3.0 on. A host cannot pretend that a transfer
// happened, so Ignore fails it too.
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/dos_errors.h"
#include "platform/file_primitives.h"
#include "platform/pc.h"

namespace dovoze::platform {

class DeviceCalls {
 public:
  // raise_critical puts a critical-error code to whatever handler is installed and returns its
  // answer (a CriticalAction value).
  explicit DeviceCalls(std::function<uint8_t(uint8_t code)> raise_critical)
      : raise_critical_(std::move(raise_critical)) {}

  // call() returns a FileFault or a Transfer.
  template <class Call>
  auto Run(Call call, bool may_retry) {
    for (;;) {
      auto result = call();
      FileFault& fault = FaultOf(result);
      if (!fault.critical) {
        if (fault) Note(fault);
        return result;
      }
      const uint8_t answer = raise_critical_ ? raise_critical_(*fault.critical)
                                             : static_cast<uint8_t>(CriticalAction::Fail);
      if (!may_retry || answer != static_cast<uint8_t>(CriticalAction::Retry)) {
        FileFault failed{dos_error::kFailOnCriticalError};
        failed.system_error = fault.system_error;
        failed.why = fault.why;
        fault = failed;
        Note(fault);
        return result;
      }
    }
  }

  // The latest failure, for the user to be told why; a refusal of the caller's own goes here too.
  void Note(const FileFault& fault) { last_fault_ = fault; }
  FileFault TakeLastFault() { return std::exchange(last_fault_, FileFault{}); }

 private:
  static FileFault& FaultOf(FileFault& fault) { return fault; }
  static FileFault& FaultOf(Transfer& transfer) { return transfer.fault; }

  std::function<uint8_t(uint8_t)> raise_critical_;
  FileFault last_fault_;
};

}  // namespace dovoze::platform
