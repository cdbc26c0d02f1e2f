#pragma once
// DOS error numbers and the POSIX errors they stand for.
#include <cstdint>

#include "platform/dos_errors.h"

namespace dovoze::host {

namespace dos_error = platform::dos_error;

// The critical-error code of a general failure of the device.
inline constexpr uint8_t kCriticalGeneralFailure = platform::critical_error::kGeneralFailure;

// The DOS error number for a POSIX errno; a general failure for one without its own.
uint16_t DosErrorFor(int posix_error);

// True for the errors that mean the disk (or the file's room on it) is full: a write that meets
// one stores fewer bytes instead of failing, as on a full DOS disk.
bool MeansDiskFull(int posix_error);

}  // namespace dovoze::host
