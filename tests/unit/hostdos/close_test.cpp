/*
 * Checks when closing a DOS handle flushes the host file and how a failed flush comes back as a
 * DOS error. The program defines fsync itself, so flushes made by the code under test land in one
 * process-wide log, which can also be told to make them fail. The fixture clears that log before
 * and after each test. A test opens a file, writes or stamps it, sets the failure if it wants one,
 * and only then closes the handle and reads the log.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "host_dos_fixture.h"

// This test program's own fsync, in place of the C library's: it notes each call with the size
// the file had then, fails it when told to, and else passes it on to the kernel. It is state of
// the whole process by nature, since it stands in for a system call.
namespace {
struct FsyncCall {
  int fd;
  // The size is -1 when fstat fails.
  long long size;
};
struct FsyncLog {
  std::vector<FsyncCall> calls;
  // An errno value to fail with; 0 lets calls through to the kernel.
  int fail_with = 0;
};
FsyncLog& TheFsyncLog() {
  static FsyncLog log;
  return log;
}
}  // namespace

extern "C" int fsync(int fd) {
  struct stat status = {};
  long long size = fstat(fd, &status) == 0 ? static_cast<long long>(status.st_size) : -1;
  TheFsyncLog().calls.push_back({fd, size});
  if (TheFsyncLog().fail_with) {
    errno = TheFsyncLog().fail_with;
    return -1;
  }
  // Goes straight to the system call, since calling fsync here would call this function again.
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace dovoze::host::testing {
namespace {

using platform::CriticalAction;
using platform::kAccessRead;
using platform::kAccessReadWrite;

class HostDosClose : public ::testing::Test {
 protected:
  void SetUp() override { TheFsyncLog() = {}; }
  // Cleared here too, so that a failure left set cannot reach flushes made after the test.
  void TearDown() override { TheFsyncLog() = {}; }

  uint16_t Open(const std::string& path, uint8_t access) {
    platform::DosResult opened = dos_->Open(DosForm(path), access);
    // An ASSERT cannot be used in a function that returns a value, so after a failed open the test
    // goes on with a handle that means nothing.
    EXPECT_TRUE(opened.ok()) << path << ": error " << opened.error;
    return static_cast<uint16_t>(opened.value);
  }

  TempDir dir_;
  CriticalScript script_;
  // Built from script_, so it has to be declared after it.
  std::unique_ptr<HostDos> dos_ = MakeDos(script_);
};

TEST_F(HostDosClose, AWrittenFileIsFlushedWithItsDataBeforeTheCloseSucceeds) {
  WriteFile(dir_ / "f", "0123456789");
  uint16_t handle = Open(dir_ / "f", kAccessReadWrite);
  ASSERT_EQ(dos_->Seek(handle, 0, platform::kSeekFromEnd).value, 10u);
  const uint8_t tail[] = {'a', 'b'};
  ASSERT_EQ(dos_->Write(handle, tail, 2).value, 2u);
  EXPECT_TRUE(TheFsyncLog().calls.empty()) << "not before the close";

  ASSERT_EQ(dos_->Close(handle).error, 0);
  ASSERT_EQ(TheFsyncLog().calls.size(), 1u);
  // The size is 10 + 2 = 12, so both bytes had reached the file before the flush.
  EXPECT_EQ(TheFsyncLog().calls[0].size, 12) << "flushed while open, with the bytes written";
  EXPECT_EQ(ReadFile(dir_ / "f"), "0123456789ab");
}

// Access alone does not cause a flush: the second handle could write but never did.
TEST_F(HostDosClose, AFileOpenedOnlyToLookIsNotFlushed) {
  WriteFile(dir_ / "f", "x");
  uint16_t reading = Open(dir_ / "f", kAccessRead);
  uint16_t unwritten = Open(dir_ / "f", kAccessReadWrite);
  EXPECT_EQ(dos_->Close(reading).error, 0);
  EXPECT_EQ(dos_->Close(unwritten).error, 0);
  EXPECT_TRUE(TheFsyncLog().calls.empty());
}

TEST_F(HostDosClose, AFailedFlushIsACloseErrorAndTheHandleIsGone) {
  struct Case {
    const char* what;
    int fails_with;
    std::vector<CriticalAction> answers;
    uint16_t error;
    std::size_t raised;  // critical errors put to the handler
  };
  // Only EIO reaches the critical error handler, and whatever it answers the result is 83 after
  // one flush. The other failures give their error directly, with nothing raised.
  const Case cases[] = {
      {"I/O error, fail", EIO, {CriticalAction::Fail}, 83, 1},
      {"I/O error, retry: a second flush would not bring the data back",
       EIO,
       {CriticalAction::Retry},
       83,
       1},
      {"I/O error, ignore", EIO, {CriticalAction::Ignore}, 83, 1},
      {"the disk full at the flush", ENOSPC, {}, 39, 0},
      {"over quota", EDQUOT, {}, 39, 0},
      {"a read-only file system", EROFS, {}, 5, 0},
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / "f", "0123456789");
    script_.answers.assign(c.answers.begin(), c.answers.end());
    script_.codes.clear();
    TheFsyncLog() = {};
    uint16_t handle = Open(dir_ / "f", kAccessReadWrite);
    const uint8_t byte = 'x';
    ASSERT_EQ(dos_->Write(handle, &byte, 1).value, 1u);
    // Set after the write, so that only the flush in the close meets the failure.
    TheFsyncLog().fail_with = c.fails_with;

    EXPECT_EQ(dos_->Close(handle).error, c.error) << c.what;
    EXPECT_EQ(TheFsyncLog().calls.size(), 1u) << c.what;
    // The expected list is c.raised copies of 12: one code or none.
    EXPECT_EQ(script_.codes, std::vector<uint8_t>(c.raised, 12)) << c.what;
    EXPECT_FALSE(dos_->WritePending()) << c.what;
    EXPECT_EQ(dos_->Close(handle).error, 6) << c.what << ": the handle is released all the same";
    TheFsyncLog().fail_with = 0;
  }
}

// No data is written here, so the flush and its error 39 come from the changed stamp alone.
TEST_F(HostDosClose, AStampAloneIsFlushedToo) {
  WriteFile(dir_ / "f", "x");
  uint16_t handle = Open(dir_ / "f", kAccessReadWrite);
  ASSERT_EQ(dos_->SetStamp(handle, Packed(2001, 2, 3, 4, 5, 6)).error, 0);
  TheFsyncLog().fail_with = ENOSPC;
  EXPECT_EQ(dos_->Close(handle).error, 39);
  EXPECT_EQ(TheFsyncLog().calls.size(), 1u);
}

}  // namespace
}  // namespace dovoze::host::testing
