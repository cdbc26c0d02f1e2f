/*
 * Maps errno values to DOS error numbers through one table, which both public functions search, so
 * that the number reported and the disk-full answer come from the same row. An errno without a row
 * is a general failure and does not count as disk full.
 */
#include "platform/host/host_dos_errors.h"

#include <cerrno>

namespace dovoze::host {
namespace {

struct ErrorRow {
  int posix;
  uint16_t dos;
  // Rows that leave this out get false.
  bool disk_full = false;
};

// EIO is not here: it is a critical error of the device, put to the critical-error handler.
constexpr ErrorRow kErrors[] = {
    {ENOENT, dos_error::kFileNotFound},       {ENOTDIR, dos_error::kPathNotFound},
    {ENAMETOOLONG, dos_error::kPathNotFound}, {ELOOP, dos_error::kPathNotFound},
    {EACCES, dos_error::kAccessDenied},       {EPERM, dos_error::kAccessDenied},
    {EISDIR, dos_error::kAccessDenied},       {EROFS, dos_error::kAccessDenied},
    {ENXIO, dos_error::kAccessDenied},        {ENODEV, dos_error::kAccessDenied},
    {ETXTBSY, dos_error::kSharingViolation},  {EWOULDBLOCK, dos_error::kSharingViolation},
    {EAGAIN, dos_error::kSharingViolation},   {EMFILE, dos_error::kTooManyOpenFiles},
    {ENFILE, dos_error::kTooManyOpenFiles},   {EBADF, dos_error::kInvalidHandle},
    {ENOMEM, dos_error::kNoMemory},           {ENOSPC, dos_error::kDiskFull, true},
    {EDQUOT, dos_error::kDiskFull, true},     {EFBIG, dos_error::kDiskFull, true},
};

const ErrorRow* Find(int posix_error) {
  for (const ErrorRow& row : kErrors) {
    // The first match wins: EWOULDBLOCK and EAGAIN are one number on Linux, so their two rows have
    // to agree.
    if (row.posix == posix_error) return &row;
  }
  return nullptr;
}

}  // namespace

uint16_t DosErrorFor(int posix_error) {
  const ErrorRow* row = Find(posix_error);
  return row ? row->dos : dos_error::kGeneralFailure;
}

bool MeansDiskFull(int posix_error) {
  const ErrorRow* row = Find(posix_error);
  return row && row->disk_full;
}

}  // namespace dovoze::host
