#pragma once
// Win32 error numbers as DOS's: an error number of a file call, or a critical error of the
// device, which goes to the critical-error handler first.
#include <cstdint>
#include <optional>

#include "platform/dos_errors.h"

namespace dovoze::win {

namespace dos_error = platform::dos_error;
namespace critical_error = platform::critical_error;

struct DosErrorOf {
  uint16_t error = dos_error::kGeneralFailure;
  std::optional<uint8_t> critical;  // the code for the critical-error handler
  bool disk_full = false;           // a write meeting it stores fewer bytes instead of failing
};

// A general failure for a number without a DOS meaning of its own.
DosErrorOf DosErrorFor(uint32_t win32_error);

}  // namespace dovoze::win
