// Win32 error numbers as DOS's.
#include "platform/win/win_dos_errors.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace dovoze::win {
namespace {

// The critical code is optional because 0 is a real one, that of write protection, and must stay
// apart from an error that is not critical.
struct ErrorCase {
  const char* name;
  DWORD win32;
  uint16_t dos;
  std::optional<uint8_t> critical;
  bool disk_full;
};

// The rows with a critical code are those whose DOS error is 83, the number for a critical error
// answered with Fail. Win32 numbers are not simply passed on: ERROR_NOT_READY is 21 and comes out
// as 83 with critical code 2. A full disk is told by its own flag beside error 39.
const ErrorCase kCases[] = {
    {"FileNotFound", ERROR_FILE_NOT_FOUND, 2, std::nullopt, false},
    {"PathNotFound", ERROR_PATH_NOT_FOUND, 3, std::nullopt, false},
    {"AccessDenied", ERROR_ACCESS_DENIED, 5, std::nullopt, false},
    {"SharingViolation", ERROR_SHARING_VIOLATION, 32, std::nullopt, false},
    {"InvalidNameIsNoSuchFile", ERROR_INVALID_NAME, 2, std::nullopt, false},
    {"DiskFull", ERROR_DISK_FULL, 39, std::nullopt, true},
    {"NotReadyIsCritical", ERROR_NOT_READY, 83, 2, false},
    {"NoMediaIsNotReady", ERROR_NO_MEDIA_IN_DRIVE, 83, 2, false},
    {"WriteProtectIsCritical", ERROR_WRITE_PROTECT, 83, 0, false},
    {"CrcIsCritical", ERROR_CRC, 83, 4, false},
    {"DeviceFailureIsGeneralFailure", ERROR_IO_DEVICE, 83, 12, false},
    {"UnknownIsGeneralFailure", ERROR_NOT_SUPPORTED, 31, std::nullopt, false},
};

class Win32Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Win32Errors, AreDosNumbers) {
  const ErrorCase& c = GetParam();
  DosErrorOf dos = DosErrorFor(c.win32);
  EXPECT_EQ(dos.error, c.dos);
  EXPECT_EQ(dos.critical, c.critical);
  EXPECT_EQ(dos.disk_full, c.disk_full);
}

INSTANTIATE_TEST_SUITE_P(Errors, Win32Errors, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dovoze::win
