// DOS on real Win32 files, in a temporary directory of their own.
#include "platform/win/win_dos.h"

#include <windows.h>
#include <winioctl.h>  // the sparse-file control, which the lean windows.h leaves out

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <string>
#include <vector>

#include "platform/stamp_packing.h"
#include "platform/win/dos_text.h"
#include "platform/win/win_stamp.h"

namespace dovoze::win {
namespace {

using platform::kAccessRead;
using platform::kAccessReadWrite;

// Gives each test an empty directory and a WinDos with a fixed environment and program path. Files
// are made and checked through Win32 directly, so that WinDos is not measured by its own reading
// or writing.
class WinDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // The process id keeps apart test programs that run at the same time, and the counter keeps
    // apart the tests of one process.
    directory_ = std::wstring(temp) + L"dovoze-win-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++count_);
    ASSERT_TRUE(CreateDirectoryW(directory_.c_str(), nullptr));
    dos_ = std::make_unique<WinDos>(
        [this](uint8_t code) {
          // The handler notes the code and answers Fail, so a critical error comes back from the
          // call as error 83 and the test can see both.
          critical_codes_.push_back(code);
          return static_cast<uint8_t>(platform::CriticalAction::Fail);
        },
        kCodePage437, std::vector<std::string>{"PATH=C:\\DOS"}, "C:\\TOOLS\\DOVOZE.EXE");
  }
  void TearDown() override {
    // The WinDos goes before the files, since Windows does not delete a file that is still open
    // without delete sharing.
    dos_.reset();
    for (const std::wstring& file : created_) {
      // DeleteFileW refuses a read-only file, so the attributes are cleared first. An entry may be
      // a file or a directory; each of the two calls fails harmlessly on the other kind, and the
      // results are not looked at.
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(file.c_str());
      RemoveDirectoryW(file.c_str());
    }
    // Only an empty directory can be removed, so whatever a test creates in it has to be listed in
    // created_.
    RemoveDirectoryW(directory_.c_str());
  }

  // The DOS name of a file of the directory.
  std::string Dos(const std::wstring& name) const { return *DosOfWide(directory_ + L"\\" + name, kCodePage437); }
  std::wstring Wide(const std::wstring& name) const { return directory_ + L"\\" + name; }

  // CREATE_NEW fails when the name exists already. The name is listed for TearDown before the
  // attributes are set, so the file is removed even if that last step fails. A failed ASSERT here
  // leaves only this helper, not the test that called it.
  void MakeFile(const std::wstring& name, const std::string& bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(file);
    created_.push_back(Wide(name));
    ASSERT_TRUE(SetFileAttributesW(Wide(name).c_str(), attributes));
  }
  // Gives at most the first 1000 bytes. Sharing only reads makes the open fail while anyone holds
  // the file for writing, so call it after the close.
  std::string Contents(const std::wstring& name) {
    HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    std::string bytes(1000, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
  }
  FILETIME WrittenTime(const std::wstring& name) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    EXPECT_TRUE(GetFileAttributesExW(Wide(name).c_str(), GetFileExInfoStandard, &data));
    return data.ftLastWriteTime;
  }
  // Must run before WinDos opens the file, because it shares nothing. The null arguments leave the
  // creation and access times as they are.
  void SetWrittenTime(const std::wstring& name, const FILETIME& time) {
    HANDLE file = CreateFileW(Wide(name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
  }

  std::wstring directory_;
  std::vector<std::wstring> created_;
  std::unique_ptr<WinDos> dos_;
  std::vector<uint8_t> critical_codes_;
  // Static, because GoogleTest builds a new fixture object for each test and a plain member would
  // start at 0 again.
  static inline int count_ = 0;
};

TEST_F(WinDosTest, OpensByNameWithoutRegardToCase) {
  MakeFile(L"VOV.EXE", "0123456789");
  platform::DosResult opened = dos_->Open(Dos(L"vov.exe"), kAccessReadWrite);
  ASSERT_TRUE(opened.ok()) << opened.error;
  uint8_t bytes[4] = {};
  EXPECT_EQ(dos_->Read(static_cast<uint16_t>(opened.value), bytes, 4).value, 4u);
  EXPECT_EQ(std::string(bytes, bytes + 4), "0123");
  EXPECT_TRUE(dos_->Close(static_cast<uint16_t>(opened.value)).ok());
}

// The error is the one for opening a read-only file, 0 meaning success; the directory test takes
// only the access and expects 5 for all three.
struct RefusalCase {
  const char* name;
  uint8_t access;
  uint16_t error;
};

class WinDosRefusal : public WinDosTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WinDosRefusal, OfADirectoryIsAccessDenied) {
  ASSERT_TRUE(CreateDirectoryW(Wide(L"VOV.EXE").c_str(), nullptr));
  created_.push_back(Wide(L"VOV.EXE"));
  EXPECT_EQ(dos_->Open(Dos(L"VOV.EXE"), GetParam().access).error, 5);
}

TEST_P(WinDosRefusal, OfAReadOnlyFileIsAccessDeniedForWritingOnly) {
  MakeFile(L"VOV.EXE", "data", FILE_ATTRIBUTE_READONLY);
  platform::DosResult opened = dos_->Open(Dos(L"VOV.EXE"), GetParam().access);
  EXPECT_EQ(opened.error, GetParam().error);
  // Reading a read-only file succeeds, so that case alone has a handle to give back.
  if (opened.ok()) dos_->Close(static_cast<uint16_t>(opened.value));
}

INSTANTIATE_TEST_SUITE_P(Access, WinDosRefusal,
                         ::testing::Values(RefusalCase{"Read", kAccessRead, 0},
                                           RefusalCase{"ReadWrite", kAccessReadWrite, 5},
                                           RefusalCase{"Write", platform::kAccessWrite, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WinDosTest, AMissingFileOrDirectoryIsDosError2Or3) {
  // Error 2 is a missing name in a directory that exists, error 3 a missing directory on the way.
  // Neither may reach the critical error handler.
  EXPECT_EQ(dos_->Open(Dos(L"VOV.EXE"), kAccessRead).error, 2);
  EXPECT_EQ(dos_->Open(Dos(L"NONE\\VOV.EXE"), kAccessRead).error, 3);
  EXPECT_TRUE(critical_codes_.empty());
}

TEST_F(WinDosTest, AMissingDriveIsTheCriticalErrorOfADriveNotReady) {
  std::string missing;
  // Takes the first letter from Q to Y without a drive behind it, since no fixed letter is sure to
  // be free on every machine.
  for (char letter = 'Q'; letter <= 'Y' && missing.empty(); ++letter) {
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) missing = std::string(1, letter) + ":\\VOV.EXE";
  }
  ASSERT_FALSE(missing.empty()) << "every drive letter from Q to Y is in use";
  EXPECT_EQ(dos_->Open(missing, kAccessRead).error, 83);
  EXPECT_EQ(critical_codes_, std::vector<uint8_t>{2});
}

TEST_F(WinDosTest, ADeviceIsNoFileToOpen) {
  // Windows itself opens NUL gladly, so the refusal has to come from WinDos.
  EXPECT_EQ(dos_->Open("NUL", kAccessReadWrite).error, 5);
}

// Held for writing: a second run (or any other program) may look, never write, rename or delete.
TEST_F(WinDosTest, AFileOpenForWritingIsHeldAgainstEveryOtherWriterUntilItsClose) {
  MakeFile(L"VOV.EXE", "data");
  platform::DosResult opened = dos_->Open(Dos(L"VOV.EXE"), kAccessReadWrite);
  ASSERT_TRUE(opened.ok());
  const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // This open shares everything, so its failure can only come from what the first handle refuses
  // to share, not from its own demands.
  HANDLE writer = CreateFileW(Wide(L"VOV.EXE").c_str(), GENERIC_WRITE, all, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(DeleteFileW(Wide(L"VOV.EXE").c_str()));
  EXPECT_FALSE(MoveFileW(Wide(L"VOV.EXE").c_str(), Wide(L"OTHER.EXE").c_str()));

  // Windows checks sharing for each open handle, not for each process, so a second WinDos in the
  // same process meets the same refusal as a second run.
  auto second = std::make_unique<WinDos>(nullptr, kCodePage437, std::vector<std::string>{}, "C:\\DOVOZE.EXE");
  EXPECT_EQ(second->Open(Dos(L"VOV.EXE"), kAccessReadWrite).error, 32) << "a second run";
  platform::DosResult looking = second->Open(Dos(L"VOV.EXE"), kAccessRead);
  EXPECT_TRUE(looking.ok()) << "reading is not held off: the search still finds the file";
  if (looking.ok()) second->Close(static_cast<uint16_t>(looking.value));

  dos_->Close(static_cast<uint16_t>(opened.value));
  platform::DosResult after = second->Open(Dos(L"VOV.EXE"), kAccessReadWrite);
  EXPECT_TRUE(after.ok()) << "free again after the close";
}

// DOS's positions are unsigned 32-bit numbers: from the start, -1 is the last one, 4 GiB less a
// byte; a move past it, or before the start, is refused.
TEST_F(WinDosTest, AWriteInPlaceKeepsTheLengthAndAMoveOutsideDosPositionsIsRefused) {
  MakeFile(L"VOV.EXE", "0123456789");
  auto handle = static_cast<uint16_t>(dos_->Open(Dos(L"VOV.EXE"), kAccessReadWrite).value);
  // Three back from the end of 10 bytes is position 7. The two bytes written replace '7' and '8'
  // and leave '9', which gives the contents checked at the end.
  EXPECT_EQ(dos_->Seek(handle, -3, platform::kSeekFromEnd).value, 7u);
  const uint8_t patch[] = {'a', 'b'};
  EXPECT_EQ(dos_->Write(handle, patch, 2).value, 2u);
  EXPECT_EQ(dos_->Seek(handle, -1, platform::kSeekFromStart).value, 0xFFFFFFFFu);
  // One past 0xFFFFFFFF does not fit in 32 bits and must not wrap round to 0. In the next line, 11
  // back from the end of 10 bytes would be position -1.
  EXPECT_EQ(dos_->Seek(handle, 1, platform::kSeekFromCurrent).error, 25);
  EXPECT_EQ(dos_->Seek(handle, -11, platform::kSeekFromEnd).error, 25);
  // The write stays pending until the close, which clears it.
  EXPECT_TRUE(dos_->WritePending());
  EXPECT_TRUE(dos_->Close(handle).ok());
  EXPECT_FALSE(dos_->WritePending());
  EXPECT_EQ(Contents(L"VOV.EXE"), "0123456ab9");
}

// A file of 3 GiB (sparse where the file system has holes) is read and written at its end,
// reached from the end and from the start alike.
TEST_F(WinDosTest, PositionsPast2GiBAreReachedFromTheEndAndFromTheStart) {
  // 3 GiB is more than a signed 32-bit number holds but fits an unsigned one, which is the range
  // where a wrong sign would show.
  constexpr uint32_t kSize = 0xC0000000;
  constexpr uint32_t kNearEnd = kSize - 100;
  MakeFile(L"BIG.EXE", "");
  HANDLE file = CreateFileW(Wide(L"BIG.EXE").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD sparse = 0;
  // The result is not checked: without sparse files the test still holds, only the file takes its
  // full size on the disk.
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &sparse, nullptr);
  LARGE_INTEGER at = {};
  at.QuadPart = kNearEnd;
  ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "MARK", 4, &written, nullptr));
  at.QuadPart = kSize;
  // SetEndOfFile puts the end at the current position, so the pointer moves to 3 GiB first; MARK
  // then lies 100 bytes before the end.
  ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(file));
  CloseHandle(file);

  auto handle = static_cast<uint16_t>(dos_->Open(Dos(L"BIG.EXE"), kAccessReadWrite).value);
  EXPECT_EQ(dos_->Seek(handle, -100, platform::kSeekFromEnd).value, kNearEnd);
  uint8_t bytes[4] = {};
  EXPECT_EQ(dos_->Read(handle, bytes, 4).value, 4u);
  EXPECT_EQ(std::string(bytes, bytes + 4), "MARK");
  // As an int32_t this offset is negative, -1073741924, and from the start it must be read as the
  // unsigned 0xBFFFFF9C. From the end, -100 really is negative.
  EXPECT_EQ(dos_->Seek(handle, static_cast<int32_t>(kNearEnd), platform::kSeekFromStart).value, kNearEnd);
  const uint8_t patch[] = {'m', 'a', 'r', 'k'};
  EXPECT_EQ(dos_->Write(handle, patch, 4).value, 4u);
  // Reading and writing share one position, which the write moved on by 4, so it is set back
  // before the bytes are read.
  EXPECT_EQ(dos_->Seek(handle, -100, platform::kSeekFromEnd).value, kNearEnd);
  EXPECT_EQ(dos_->Read(handle, bytes, 4).value, 4u);
  EXPECT_EQ(std::string(bytes, bytes + 4), "mark");
  EXPECT_TRUE(dos_->Close(handle).ok());
}

TEST_F(WinDosTest, AStampSetIsAppliedAtTheCloseAfterTheWrites) {
  MakeFile(L"VOV.EXE", "0123456789");
  // An old stamp is put on the file first, so that GetStamp is seen to read the file's time and
  // not today's.
  SetWrittenTime(L"VOV.EXE", *FileTimeOfStamp(platform::PackStamp({1994, 3, 1, 14, 32, 10}), {}));
  auto handle = static_cast<uint16_t>(dos_->Open(Dos(L"VOV.EXE"), kAccessReadWrite).value);
  platform::DosResult stamp = dos_->GetStamp(handle);
  ASSERT_TRUE(stamp.ok());
  EXPECT_EQ(stamp.value, platform::PackStamp({1994, 3, 1, 14, 32, 10}));

  const uint32_t today = platform::PackStamp({2026, 12, 22, 14, 32, 10});
  // The stamp is set before the write on purpose: writing makes Windows renew the file's time, so
  // a stamp applied at once would be lost. Until the close, GetStamp answers with the stamp that
  // was set.
  EXPECT_TRUE(dos_->SetStamp(handle, today).ok());
  const uint8_t patch[] = {'x'};
  EXPECT_EQ(dos_->Write(handle, patch, 1).value, 1u);
  EXPECT_EQ(dos_->GetStamp(handle).value, today);
  EXPECT_TRUE(dos_->Close(handle).ok());
  EXPECT_EQ(StampOfFileTime(WrittenTime(L"VOV.EXE")), today);
}

TEST_F(WinDosTest, AStampOfNoRealDateIsInvalidData) {
  MakeFile(L"VOV.EXE", "0123456789");
  auto handle = static_cast<uint16_t>(dos_->Open(Dos(L"VOV.EXE"), kAccessReadWrite).value);
  // The 30th of February fits the bits of a packed stamp, so only a check of the date itself can
  // refuse it.
  EXPECT_EQ(dos_->SetStamp(handle, platform::PackStamp({2026, 2, 30, 0, 0, 0})).error, 13);
  dos_->Close(handle);
}

TEST_F(WinDosTest, TheEnvironmentBlockIsLaidOutAsDosLaysItOut) {
  std::span<const uint8_t> block = dos_->EnvironmentBlock();
  // Each string ends in a zero and one more zero ends the list; then come the word 1, low byte
  // first, and the program's path. The length 35 is given because the text holds zeros, at which a
  // plain literal would be cut.
  const std::string expected("PATH=C:\\DOS\0\0\1\0C:\\TOOLS\\DOVOZE.EXE\0", 35);
  ASSERT_GE(block.size(), expected.size());
  EXPECT_EQ(std::string(block.begin(), block.begin() + expected.size()), expected);
}

}  // namespace
}  // namespace dovoze::win
