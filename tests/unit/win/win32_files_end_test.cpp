// Win32's reads at a file's end, as the guarded file asks for them: a read that starts at or past
// the end is an end of file with no bytes, never an error; one that crosses it gets the bytes
// before it.
#include "platform/win/win32_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/pc.h"
#include "platform/win/dos_text.h"

namespace dovoze::win {
namespace {

TEST(Win32FilesEnd, AReadAtOrPastTheEndGetsNoBytesAndNoError) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring path = std::wstring(temp) + L"dovoze-end-" + std::to_wstring(GetCurrentProcessId()) + L".bin";
  HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(made, "0123456789", 10, &written, nullptr));
  CloseHandle(made);

  Win32Files files(kCodePage437);
  platform::FileFault fault;
  std::unique_ptr<platform::HostFile> file = files.Open(*DosOfWide(path, kCodePage437), platform::kAccessRead, 0, fault);
  ASSERT_TRUE(file) << fault.error;
  struct Case {
    uint64_t at;
    std::size_t count;
  };
  for (const Case& c : {Case{7, 3}, Case{10, 0}, Case{11, 0}, Case{0x100000000, 0}}) {
    std::string bytes(16, '\0');
    platform::Transfer got = file->ReadAt(c.at, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(got.fault.error, 0) << "at " << c.at;
    EXPECT_EQ(got.count, c.count) << "at " << c.at;
    EXPECT_EQ(bytes.substr(0, c.count), std::string("0123456789").substr(7, c.count)) << "at " << c.at;
  }
  file->Close();
  DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace dovoze::win
