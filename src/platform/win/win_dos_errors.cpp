/*
 * Turns a Win32 error number into the answer a DOS program expects, by searching a constant table
 * from the top. Its rows come in three kinds: a plain DOS error, a full disk, which also sets
 * disk_full, and a device failure, which also carries a code for the critical-error handler. A
 * number found in no row comes out as the default DosErrorOf.
 */
#include "platform/win/win_dos_errors.h"

#include <windows.h>

namespace dovoze::win {
namespace {

// No Win32 number stands in two rows, so their order carries no meaning; with a duplicate, the
// upper row would win.
struct ErrorRow {
  DWORD win32;
  // A row that leaves out the third value gets disk_full false from the member's default.
  DosErrorOf dos;
};

// Absence is kept apart from code 0, because DOS numbers its critical errors from 0 (a
// write-protected disk) and a zero could not also mean none.
constexpr std::optional<uint8_t> kNone = std::nullopt;

// Win32 keeps DOS's own numbers below 89; the rest are its own.
constexpr ErrorRow kErrors[] = {
    {ERROR_INVALID_FUNCTION, {dos_error::kInvalidFunction, kNone}},
    {ERROR_FILE_NOT_FOUND, {dos_error::kFileNotFound, kNone}},
    {ERROR_PATH_NOT_FOUND, {dos_error::kPathNotFound, kNone}},
    {ERROR_TOO_MANY_OPEN_FILES, {dos_error::kTooManyOpenFiles, kNone}},
    {ERROR_ACCESS_DENIED, {dos_error::kAccessDenied, kNone}},
    {ERROR_INVALID_HANDLE, {dos_error::kInvalidHandle, kNone}},
    {ERROR_NOT_ENOUGH_MEMORY, {dos_error::kNoMemory, kNone}},
    {ERROR_OUTOFMEMORY, {dos_error::kNoMemory, kNone}},
    {ERROR_INVALID_ACCESS, {dos_error::kInvalidAccess, kNone}},
    {ERROR_INVALID_DATA, {dos_error::kInvalidData, kNone}},
    {ERROR_INVALID_DRIVE, {dos_error::kInvalidDrive, kNone}},
    {ERROR_SHARING_VIOLATION, {dos_error::kSharingViolation, kNone}},
    {ERROR_LOCK_VIOLATION, {dos_error::kLockViolation, kNone}},
    {ERROR_HANDLE_DISK_FULL, {dos_error::kDiskFull, kNone, true}},
    {ERROR_DISK_FULL, {dos_error::kDiskFull, kNone, true}},
    // A name that cannot be a file's: no such file.
    {ERROR_INVALID_NAME, {dos_error::kFileNotFound, kNone}},
    {ERROR_BAD_PATHNAME, {dos_error::kPathNotFound, kNone}},
    {ERROR_FILENAME_EXCED_RANGE, {dos_error::kPathNotFound, kNone}},
    {ERROR_BAD_NETPATH, {dos_error::kPathNotFound, kNone}},
    {ERROR_BAD_NET_NAME, {dos_error::kPathNotFound, kNone}},
    {ERROR_DIRECTORY, {dos_error::kPathNotFound, kNone}},
    {ERROR_CANT_RESOLVE_FILENAME, {dos_error::kPathNotFound, kNone}},
    {ERROR_CANT_ACCESS_FILE, {dos_error::kAccessDenied, kNone}},
    // The device's own failures.
    {ERROR_WRITE_PROTECT, {dos_error::kFailOnCriticalError, critical_error::kWriteProtected, false}},
    {ERROR_NOT_READY, {dos_error::kFailOnCriticalError, critical_error::kNotReady, false}},
    {ERROR_NO_MEDIA_IN_DRIVE, {dos_error::kFailOnCriticalError, critical_error::kNotReady, false}},
    {ERROR_DEVICE_NOT_CONNECTED, {dos_error::kFailOnCriticalError, critical_error::kNotReady, false}},
    {ERROR_CRC, {dos_error::kFailOnCriticalError, critical_error::kCrcError, false}},
    {ERROR_SEEK, {dos_error::kFailOnCriticalError, critical_error::kSeekError, false}},
    {ERROR_NOT_DOS_DISK, {dos_error::kFailOnCriticalError, critical_error::kUnknownMedia, false}},
    {ERROR_UNRECOGNIZED_MEDIA, {dos_error::kFailOnCriticalError, critical_error::kUnknownMedia, false}},
    {ERROR_SECTOR_NOT_FOUND, {dos_error::kFailOnCriticalError, critical_error::kSectorNotFound, false}},
    {ERROR_WRITE_FAULT, {dos_error::kFailOnCriticalError, critical_error::kWriteFault, false}},
    {ERROR_READ_FAULT, {dos_error::kFailOnCriticalError, critical_error::kReadFault, false}},
    {ERROR_GEN_FAILURE, {dos_error::kFailOnCriticalError, critical_error::kGeneralFailure, false}},
    {ERROR_IO_DEVICE, {dos_error::kFailOnCriticalError, critical_error::kGeneralFailure, false}},
};

}  // namespace

// ERROR_NOT_READY, for example, gives kFailOnCriticalError with critical set to kNotReady, while
// ERROR_DISK_FULL gives kDiskFull with no critical code and disk_full true.
DosErrorOf DosErrorFor(uint32_t win32_error) {
  for (const ErrorRow& row : kErrors) {
    if (row.win32 == win32_error) return row.dos;
  }
  // ERROR_SUCCESS has no row either and would come out as a general failure, so ask only after a
  // call has failed.
  return {};
}

}  // namespace dovoze::win
