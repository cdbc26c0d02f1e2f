/*
 * Checks a HostDos's seeks, reads, writes and closes against real files, from plain pointer moves
 * to full disks and device errors. Most tests open a file through DOS calls, close it, and then
 * look at the host file directly to see what was stored. Limits and mounts that would harm the
 * test process are set up in a child, which sends its results back as plain numbers for the parent
 * to judge. Critical errors go to a scripted handler that records each code and gives the next
 * prepared answer.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host_dos_fixture.h"

namespace dovoze::host::testing {
namespace {

using platform::CriticalAction;
using platform::kAccessRead;
using platform::kAccessReadWrite;
using platform::kAccessWrite;

// A failed open is reported but does not stop the test: the caller then gets a handle made from
// the failed result's value.
uint16_t OpenOrFail(HostDos& dos, const std::string& path, uint8_t access) {
  platform::DosResult opened = dos.Open(DosForm(path), access);
  EXPECT_TRUE(opened.ok()) << path << ": error " << opened.error;
  return static_cast<uint16_t>(opened.value);
}

// The count is narrowed to 16 bits, so the text must stay below 64 KiB.
platform::DosResult WriteText(HostDos& dos, uint16_t handle, const std::string& text) {
  return dos.Write(handle, reinterpret_cast<const uint8_t*>(text.data()),
                   static_cast<uint16_t>(text.size()));
}

TEST(HostDosIo, SeekGivesTheNewPositionAndReadAndWriteMoveIt) {
  TempDir dir;
  WriteFile(dir / "f", "0123456789");
  // The handler made from the script keeps a pointer to it, so the script must be declared before
  // the HostDos and outlive it.
  CriticalScript script;
  auto dos = MakeDos(script);
  uint16_t handle = OpenOrFail(*dos, dir / "f", kAccessReadWrite);

  struct Case {
    int32_t offset;
    uint8_t origin;
    uint16_t error;
    uint32_t position;  // the pointer afterwards
  };
  // The rows depend on their order, since each starts where the one before left the pointer: 4,
  // then 4 + 2 = 6, then 6 - 3 = 3. From the end of the 10 bytes, -2 gives 8 and 5 gives 15, so a
  // position past the end is allowed. A refused move, such as -16 from 15, leaves the pointer
  // where it was.
  const Case cases[] = {
      {4, platform::kSeekFromStart, 0, 4},       {2, platform::kSeekFromCurrent, 0, 6},
      {-3, platform::kSeekFromCurrent, 0, 3},    {-2, platform::kSeekFromEnd, 0, 8},
      {5, platform::kSeekFromEnd, 0, 15},
      // From the start, DOS's position is unsigned: the last one it has, not one before the file.
      {-1, platform::kSeekFromStart, 0, 0xFFFFFFFF},  {1, platform::kSeekFromCurrent, 25, 0xFFFFFFFF},
      {15, platform::kSeekFromStart, 0, 15},     {-16, platform::kSeekFromCurrent, 25, 15}, {0, 3, 1, 15},
      {0, platform::kSeekFromStart, 0, 0},
  };
  for (const Case& c : cases) {
    platform::DosResult moved = dos->Seek(handle, c.offset, c.origin);
    EXPECT_EQ(moved.error, c.error) << c.offset << " from " << int(c.origin);
    if (moved.ok()) {
      EXPECT_EQ(moved.value, c.position) << c.offset << " from " << int(c.origin);
    }
    // Moving by 0 from the current position reads the pointer without changing it, which also
    // checks that a refused seek left it alone.
    EXPECT_EQ(dos->Seek(handle, 0, platform::kSeekFromCurrent).value, c.position);
  }

  uint8_t buffer[16] = {};
  ASSERT_EQ(dos->Seek(handle, 7, platform::kSeekFromStart).value, 7u);
  platform::DosResult got = dos->Read(handle, buffer, 16);
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(got.value, 3u) << "a read at the end comes up short";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "789");
  EXPECT_EQ(dos->Read(handle, buffer, 16).value, 0u);

  ASSERT_EQ(dos->Seek(handle, 2, platform::kSeekFromStart).value, 2u);
  EXPECT_EQ(WriteText(*dos, handle, "ab").value, 2u);
  EXPECT_EQ(dos->Seek(handle, 0, platform::kSeekFromCurrent).value, 4u);
  ASSERT_EQ(dos->Close(handle).error, 0);
  EXPECT_EQ(ReadFile(dir / "f"), "01ab456789") << "written in place, the length kept";
}

TEST(HostDosIo, AccessModesBindReadsAndWrites) {
  TempDir dir;
  WriteFile(dir / "f", "data");
  CriticalScript script;
  auto dos = MakeDos(script);
  const uint8_t x = 'x';
  uint8_t byte = 0;
  uint16_t reading = OpenOrFail(*dos, dir / "f", kAccessRead);
  // Opening for writing keeps the contents: only the first byte of "data" is replaced below. The
  // read handle takes its 'd' before that write.
  uint16_t writing = OpenOrFail(*dos, dir / "f", kAccessWrite);
  EXPECT_EQ(dos->Write(reading, &x, 1).error, 5);
  EXPECT_EQ(dos->Read(writing, &byte, 1).error, 5);
  EXPECT_EQ(dos->Read(reading, &byte, 1).value, 1u);
  EXPECT_EQ(byte, 'd');
  EXPECT_EQ(dos->Write(writing, &x, 1).value, 1u);
  dos->CloseAll();
  EXPECT_EQ(ReadFile(dir / "f"), "xata");
}

TEST(HostDosIo, AWriteOfNoBytesEndsTheFileAtThePointer) {
  TempDir dir;
  WriteFile(dir / "f", "0123456789");
  CriticalScript script;
  auto dos = MakeDos(script);
  uint16_t handle = OpenOrFail(*dos, dir / "f", kAccessReadWrite);
  // The pointer at 3 becomes the new length, so bytes 0 to 2 stay and the other seven go.
  ASSERT_EQ(dos->Seek(handle, 3, platform::kSeekFromStart).value, 3u);
  EXPECT_EQ(dos->Write(handle, nullptr, 0).error, 0);
  EXPECT_TRUE(dos->WritePending());
  ASSERT_EQ(dos->Close(handle).error, 0);
  EXPECT_EQ(ReadFile(dir / "f"), "012");
}

TEST(HostDosIo, WritePendingFromTheFirstByteWrittenToTheCloseAndCloseAllClosesEverything) {
  TempDir dir;
  WriteFile(dir / "a", "aaaa");
  WriteFile(dir / "b", "bbbb");
  CriticalScript script;
  auto dos = MakeDos(script);
  uint16_t a = OpenOrFail(*dos, dir / "a", kAccessReadWrite);
  uint16_t b = OpenOrFail(*dos, dir / "b", kAccessRead);
  uint8_t byte = 0;
  ASSERT_EQ(dos->Read(b, &byte, 1).value, 1u);
  EXPECT_FALSE(dos->WritePending()) << "reading writes nothing";
  // One byte over the first of "aaaa" leaves the other three. The stamp set next must survive the
  // closing, although the write came before it.
  ASSERT_EQ(WriteText(*dos, a, "A").value, 1u);
  EXPECT_TRUE(dos->WritePending());
  ASSERT_EQ(dos->SetStamp(a, Packed(2001, 2, 3, 4, 5, 6)).error, 0);

  dos->CloseAll();
  EXPECT_FALSE(dos->WritePending());
  EXPECT_EQ(dos->Read(a, &byte, 1).error, 6);
  EXPECT_EQ(dos->Read(b, &byte, 1).error, 6);
  EXPECT_EQ(ReadFile(dir / "a"), "Aaaa");
  EXPECT_EQ(Modified(dir / "a").tv_sec, LocalTime(2001, 2, 3, 4, 5, 6).tv_sec)
      << "a stamp set before the end is applied by the closing at the end";
  // The first free handle is given out, and 0 to 4 are DOS's standard devices. Getting 5 therefore
  // shows that the handles of both files were released.
  EXPECT_EQ(OpenOrFail(*dos, dir / "a", kAccessRead), 5) << "every handle is free again";
}

// What writes to an empty file "f" in dir returned, made in a child whose files may grow to 10
// bytes; nothing when the child failed.
std::optional<std::vector<long long>> UnderASizeLimitOfTen(
    const TempDir& dir, const std::function<std::vector<long long>(HostDos&, uint16_t)>& writes) {
  // The empty file is made before the fork, so the parent can read what the child's writes left in
  // it.
  WriteFile(dir / "f", "");
  // A lowered hard limit can't be raised again without privilege, so it is set only in the child.
  // An expectation failing there would not reach the parent's result, hence the numbers handed
  // back.
  return InChild([&] {
    CriticalScript script;
    auto dos = MakeDos(script);
    uint16_t handle = static_cast<uint16_t>(dos->Open(DosForm(dir / "f"), kAccessReadWrite).value);
    // By default a write past the size limit ends the process with SIGXFSZ. Ignored, the signal
    // lets the write fail with an error that can be handled.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10, 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    return writes(*dos, handle);
  });
}

// A file that may grow to 10 bytes: a write that does not fit stores nothing, so a block is
// never left half written, and says so by its count with no error, as a full DOS disk does.
TEST(HostDosIo, AWriteBeyondTheRoomLeftStoresNothingAndComesUpShortWithoutAnError) {
  TempDir dir;
  // Sixteen bytes can't fit in ten, so the first count is 0 and the pointer stays at 0. The "y"
  // then lands at the start of the file and makes a write pending, which gives 0, 0, 0, 1, 1, 0.
  std::optional<std::vector<long long>> result = UnderASizeLimitOfTen(dir, [](HostDos& dos, uint16_t handle) {
    platform::DosResult first = WriteText(dos, handle, std::string(16, 'x'));
    platform::DosResult second = WriteText(dos, handle, "y");
    bool pending = dos.WritePending();
    platform::DosResult closed = dos.Close(handle);
    return std::vector<long long>{first.error,  first.value, second.error,
                                  second.value, pending,     closed.error};
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (std::vector<long long>{0, 0, 0, 1, 1, 0}));
  EXPECT_EQ(ReadFile(dir / "f"), "y");
}

// DOS's positions are unsigned 32-bit numbers: a file of 3 GiB (sparse) is read and written at
// its end, reached from the end and from the start alike.
TEST(HostDosIo, PositionsPast2GiBAreReachedFromTheEndAndFromTheStart) {
  TempDir dir;
  // Above 0x7FFFFFFF, so a position kept in a signed 32-bit number would turn negative.
  constexpr uint32_t kSize = 0xC0000000;  // 3 GiB
  constexpr uint32_t kNearEnd = kSize - 100;
  {
    int fd = open((dir / "f").c_str(), O_WRONLY | O_CREAT, 0644);
    // Setting the length allocates no data blocks on a file system with sparse files, so the test
    // does not need 3 GiB of disk.
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    ASSERT_EQ(pwrite(fd, "MARK", 4, kNearEnd), 4);
    close(fd);
  }
  CriticalScript script;
  auto dos = MakeDos(script);
  uint16_t handle = OpenOrFail(*dos, dir / "f", kAccessReadWrite);
  EXPECT_EQ(dos->Seek(handle, -100, platform::kSeekFromEnd).value, kNearEnd);
  uint8_t bytes[4] = {};
  EXPECT_EQ(dos->Read(handle, bytes, 4).value, 4u);
  EXPECT_EQ(std::string(bytes, bytes + 4), "MARK");
  // As an int32_t this offset is negative, -1073741924, and must be taken as unsigned from the
  // start of the file. The seek is also needed because the read moved the pointer past the mark.
  EXPECT_EQ(dos->Seek(handle, static_cast<int32_t>(kNearEnd), platform::kSeekFromStart).value, kNearEnd);
  EXPECT_EQ(WriteText(*dos, handle, "mark").value, 4u);
  EXPECT_EQ(dos->Close(handle).error, 0);
  int fd = open((dir / "f").c_str(), O_RDONLY);
  char got[4] = {};
  EXPECT_EQ(pread(fd, got, 4, kNearEnd), 4);
  close(fd);
  EXPECT_EQ(std::string(got, 4), "mark");
  struct stat status = {};
  stat((dir / "f").c_str(), &status);
  EXPECT_EQ(status.st_size, kSize) << "the length kept";
}

// The limit is the size the file may have: a write that ends exactly there is stored whole.
TEST(HostDosIo, AWriteEndingExactlyAtTheFileSizeLimitIsStoredWhole) {
  TempDir dir;
  std::optional<std::vector<long long>> result = UnderASizeLimitOfTen(dir, [](HostDos& dos, uint16_t handle) {
    // Nine bytes leave room for one: "9" fills the file to exactly 10, and "x" is refused with a
    // count of 0.
    platform::DosResult first = WriteText(dos, handle, "012345678");
    platform::DosResult last = WriteText(dos, handle, "9");
    platform::DosResult beyond = WriteText(dos, handle, "x");
    platform::DosResult closed = dos.Close(handle);
    return std::vector<long long>{first.value, last.error, last.value, beyond.value, closed.error};
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (std::vector<long long>{9, 0, 1, 0, 0}));
  EXPECT_EQ(ReadFile(dir / "f"), "0123456789");
}

// The same on a real full disk: a tiny file system of its own, in a mount namespace of the child
// alone. Skipped where the machine allows no such namespace.
TEST(HostDosIo, AWriteToAFullDiskStoresNothingAndComesUpShortWithoutAnError) {
  TempDir dir;
  std::optional<std::vector<long long>> result = InChild([&]() -> std::vector<long long> {
    // Enough where the process is privileged. Otherwise a user namespace of its own gives it the
    // right to mount.
    if (unshare(CLONE_NEWNS) != 0) {
      // Read before the unshare, since inside the new user namespace the ids have no mapping until
      // the maps are written.
      uid_t uid = getuid();
      gid_t gid = getgid();
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return {-1};
      // The kernel lets an unprivileged process write gid_map only after setgroups has been
      // denied, so this must come first.
      WriteFile("/proc/self/setgroups", "deny");
      WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
      WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    // Without private propagation, the mount below could spread to the namespace that the child
    // was copied from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return {-1};
    // Room for 8 KiB: the 65535 bytes can't fit, while the 100 after them can.
    if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=8k") != 0) return {-1};
    // Made after the mount, which hides whatever the directory held before.
    WriteFile(dir / "f", "");
    CriticalScript script;
    auto dos = MakeDos(script);
    uint16_t handle = static_cast<uint16_t>(dos->Open(DosForm(dir / "f"), kAccessReadWrite).value);
    std::vector<uint8_t> bytes(65535, 'x');
    platform::DosResult first = dos->Write(handle, bytes.data(), 65535);
    platform::DosResult second = dos->Write(handle, bytes.data(), 100);
    platform::DosResult closed = dos->Close(handle);
    // Measured in the child, as the parent doesn't see this mount and the file goes away with the
    // namespace.
    long long size = static_cast<long long>(ReadFile(dir / "f").size());
    return {first.error, first.value, second.error, second.value, closed.error, size};
  });
  ASSERT_TRUE(result);
  // A single -1 means that the setup was refused, so this comes before the check for six results.
  if (*result == std::vector<long long>{-1}) GTEST_SKIP() << "no private mount namespace here";
  ASSERT_EQ(result->size(), 6u);
  const std::vector<long long>& r = *result;
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 0) << "nothing of a write that does not fit";
  EXPECT_EQ(r[2], 0);
  EXPECT_EQ(r[3], 100) << "a write that fits goes whole";
  EXPECT_EQ(r[4], 0);
  EXPECT_EQ(r[5], 100);
}

// Our own memory through /proc is a regular file whose page 0 is never mapped: reading or writing
// there is an I/O error of the "device", the one error the host puts to the critical-error handler.
TEST(HostDosIo, AnIoErrorOfTheDeviceGoesToTheCriticalErrorHandler) {
  struct Case {
    const char* what;
    bool writing;
    std::vector<CriticalAction> answers;
    // How often the handler is called. Each failed attempt asks once, and Retry makes another
    // attempt, so Retry, Retry, Fail gives 3.
    std::size_t raised;
  };
  const Case cases[] = {
      {"read, fail", false, {CriticalAction::Fail}, 1},
      {"read, retry twice then fail",
       false,
       {CriticalAction::Retry, CriticalAction::Retry, CriticalAction::Fail},
       3},
      {"read, ignore", false, {CriticalAction::Ignore}, 1},
      {"read, abort", false, {CriticalAction::Abort}, 1},
      {"write, fail", true, {CriticalAction::Fail}, 1},
      {"write, retry then ignore", true, {CriticalAction::Retry, CriticalAction::Ignore}, 2},
  };
  for (const Case& c : cases) {
    CriticalScript script;
    // The handler takes answers off the front, so they are loaded before the first call. Once they
    // run out it answers Fail, and an attempt too many would show as an extra code.
    script.answers.assign(c.answers.begin(), c.answers.end());
    auto dos = MakeDos(script);
    uint16_t handle =
        OpenOrFail(*dos, "/proc/self/mem", c.writing ? kAccessReadWrite : kAccessRead);
    uint8_t buffer[16] = {};
    platform::DosResult result =
        c.writing ? dos->Write(handle, buffer, 16) : dos->Read(handle, buffer, 16);
    // The caller sees the same error for Fail, Ignore and Abort. Even an ignored error does not
    // count as a successful transfer.
    EXPECT_EQ(result.error, 83) << c.what;
    EXPECT_EQ(script.codes, std::vector<uint8_t>(c.raised, 12)) << c.what;
    // A write that stored nothing must not leave the HostDos reporting one as pending.
    EXPECT_FALSE(dos->WritePending()) << c.what;
    EXPECT_EQ(dos->Close(handle).error, 0) << c.what;
  }
}

}  // namespace
// The search's buffer is copied into and scanned 4 KiB at a time: on a cache line's bounds.
TEST(HostDosIo, MemoryIsHandedOutOnCacheLineBounds) {
  CriticalScript script;
  auto dos = MakeDos(script);
  // Sizes that are not multiples of 64, such as 1 and 17, show that the alignment does not depend
  // on the size asked for. Release is given the same size as Allocate.
  for (std::size_t size : {1, 17, 4096, 65535}) {
    void* block = dos->Allocate(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u) << size << " bytes";
    dos->Release(block, size);
  }
}

}  // namespace dovoze::host::testing
