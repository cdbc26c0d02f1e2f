#pragma once
// DOS error numbers and the POSIX errors they stand for.
#include <cstdint>

namespace dovoze::host {

namespace dos_error {
inline constexpr uint16_t kInvalidFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kNoMemory = 8;
inline constexpr uint16_t kInvalidAccess = 12;
inline constexpr uint16_t kInvalidData = 13;
inline constexpr uint16_t kSeekError = 25;
inline constexpr uint16_t kGeneralFailure = 31;
inline constexpr uint16_t kSharingViolation = 32;
inline constexpr uint16_t kDiskFull = 39;
inline constexpr uint16_t kFailedByCriticalHandler = 83;
}  // namespace dos_error

// The critical-error code of a general failure of the device.
inline constexpr uint8_t kCriticalGeneralFailure = 12;

// The DOS error number for a POSIX errno; a general failure for one without its own.
uint16_t DosErrorFor(int posix_error);

// True for the errors that mean the disk (or the file's room on it) is full: a write that meets
// one stores fewer bytes instead of failing, as on a full DOS disk.
bool MeansDiskFull(int posix_error);

}  // namespace dovoze::host
