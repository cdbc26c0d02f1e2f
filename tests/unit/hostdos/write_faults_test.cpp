#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "host_dos_fixture.h"

// This test program's own pwrite, in place of the C library's: when armed it stores only the
// first bytes of the next write and fails the write after them, once; else it passes the call
// on to the kernel. It is state of the whole process by nature, since it stands in for a system
// call.
namespace {
struct PwriteFault {
  bool armed = false;
  std::size_t stored = 0;  // bytes the cut write stores before the failure
  int fails_with = 0;
};
PwriteFault& TheFault() {
  static PwriteFault fault;
  return fault;
}
}  // namespace

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  PwriteFault& fault = TheFault();
  if (fault.armed && fault.stored > 0) {
    const size_t part = std::min(count, fault.stored);
    fault.stored = 0;
    return static_cast<ssize_t>(syscall(SYS_pwrite64, fd, buffer, part, offset));
  }
  if (fault.armed) {
    fault.armed = false;
    errno = fault.fails_with;
    return -1;
  }
  return static_cast<ssize_t>(syscall(SYS_pwrite64, fd, buffer, count, offset));
}

namespace dovoze::host::testing {
namespace {

using platform::kAccessReadWrite;

// A write cut short or failed leaves the bytes, the length and the modification time as they
// were, on a file system whose room check marks the file modified (ext4, where the tests' files
// are, as on xfs and btrfs). A full disk reports nothing stored; any other failure its error.
TEST(HostDosWriteFaults, AWriteThatFailsPartWayStoresNothingAndTheFileKeepsItsStamp) {
  struct Case {
    const char* what;
    uint32_t at;
    std::size_t stored;
    int fails_with;
    uint16_t error;
  };
  const Case cases[] = {
      {"an I/O error, nothing stored", 2, 0, EIO, 83},
      {"an I/O error after 12 bytes", 2, 12, EIO, 83},
      {"the disk full after 1 byte", 2, 1, ENOSPC, 0},
      {"the disk full after 12 bytes", 2, 12, ENOSPC, 0},
      {"the disk full after 16 bytes", 2, 16, ENOSPC, 0},
      {"over quota after 5 bytes, the block reaching past the end", 12, 5, EDQUOT, 0},
      {"the disk full after 10 bytes past the end", 12, 10, ENOSPC, 0},
  };
  const std::string original = "0123456789abcdefghijkl";  // 22 bytes
  const timespec stamp = LocalTime(2020, 5, 6, 14, 32, 11, 250000000);
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "f", original);
    SetModified(dir / "f", stamp);
    CriticalScript script;
    auto dos = MakeDos(script);
    platform::DosResult opened = dos->Open(DosForm(dir / "f"), kAccessReadWrite);
    ASSERT_TRUE(opened.ok()) << c.what;
    const uint16_t handle = static_cast<uint16_t>(opened.value);
    ASSERT_EQ(dos->Seek(handle, static_cast<int32_t>(c.at), platform::kSeekFromStart).value, c.at);

    TheFault() = {true, c.stored, c.fails_with};
    const std::string block(17, 'X');
    platform::DosResult put = dos->Write(handle, reinterpret_cast<const uint8_t*>(block.data()), 17);
    TheFault() = {};
    EXPECT_EQ(put.error, c.error) << c.what;
    EXPECT_EQ(put.value, 0u) << c.what << ": nothing of the block is stored";
    EXPECT_FALSE(dos->WritePending()) << c.what;
    EXPECT_EQ(dos->Seek(handle, 0, platform::kSeekFromCurrent).value, c.at) << c.what << ": the pointer stays";
    EXPECT_EQ(ReadFile(dir / "f"), original) << c.what;
    timespec now = Modified(dir / "f");
    EXPECT_EQ(now.tv_sec, stamp.tv_sec) << c.what << ": the stamp moved";
    EXPECT_EQ(now.tv_nsec, stamp.tv_nsec) << c.what;

    const std::string fits = "ok";
    EXPECT_EQ(dos->Write(handle, reinterpret_cast<const uint8_t*>(fits.data()), 2).value, 2u)
        << c.what << ": its own failed write is no change by another";
    EXPECT_EQ(dos->Close(handle).error, 0) << c.what;
  }
}

}  // namespace
}  // namespace dovoze::host::testing
