#pragma once
// DOS's error numbers, as its file calls return them, and the codes it hands a critical-error
// handler; shared by the real hosts and the virtual PC.
#include <cstdint>

namespace dovoze::platform::dos_error {
inline constexpr uint16_t kInvalidFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kNoMemory = 8;
inline constexpr uint16_t kInvalidAccess = 12;
inline constexpr uint16_t kInvalidData = 13;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kSeekError = 25;
inline constexpr uint16_t kReadFault = 30;
inline constexpr uint16_t kGeneralFailure = 31;
inline constexpr uint16_t kSharingViolation = 32;
inline constexpr uint16_t kLockViolation = 33;
inline constexpr uint16_t kInvalidDiskChange = 34;
inline constexpr uint16_t kDiskFull = 39;
inline constexpr uint16_t kFileExists = 80;
inline constexpr uint16_t kFailOnCriticalError = 83;
}  // namespace dovoze::platform::dos_error

namespace dovoze::platform::critical_error {
inline constexpr uint8_t kWriteProtected = 0;
inline constexpr uint8_t kNotReady = 2;
inline constexpr uint8_t kCrcError = 4;
inline constexpr uint8_t kSeekError = 6;
inline constexpr uint8_t kUnknownMedia = 7;
inline constexpr uint8_t kSectorNotFound = 8;
inline constexpr uint8_t kWriteFault = 10;
inline constexpr uint8_t kReadFault = 11;
inline constexpr uint8_t kGeneralFailure = 12;
}  // namespace dovoze::platform::critical_error
