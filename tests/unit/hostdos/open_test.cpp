/*
 * Checks how the host's DOS finds a file by name, which error number it gives when it refuses an
 * open, and how it hands out and takes back handles. Each test puts real files, directories or
 * FIFOs in its own temporary directory, then opens them by their DOS form through a HostDos. The
 * table tests run all their cases on one HostDos and close what they opened before the next case,
 * so handles do not pile up. Several names differ in case alone, so the temporary directory must
 * lie on a case-sensitive file system.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_dos_fixture.h"

namespace dovoze::host::testing {
namespace {

using platform::kAccessRead;
using platform::kAccessReadWrite;
using platform::kAccessWrite;

// Makes one read from where the file pointer stands, so content past 256 bytes would be cut off;
// the files here are far shorter. A failed read gives a text that no case expects, so the
// comparison fails and shows why.
std::string ReadAll(HostDos& dos, uint16_t handle) {
  uint8_t buffer[256];
  platform::DosResult got = dos.Read(handle, buffer, sizeof buffer);
  return got.ok() ? std::string(reinterpret_cast<char*>(buffer), got.value) : "read failed";
}

TEST(HostDosOpen, ANameIsFoundAsGivenElseWithoutRegardToCaseInItsDirectory) {
  TempDir dir;
  WriteFile(dir / "vov.exe", "lower");
  WriteFile(dir / "Mixed.Exe", "mixed");
  WriteFile(dir / "TWICE.EXE", "upper");
  WriteFile(dir / "twice.exe", "lower twice");
  // In byte order capitals come before small letters, so the three spellings sort as TWICE.EXE,
  // tWICE.EXE, twice.exe. Asking for Twice.exe matches none of them exactly and must give "upper",
  // whatever order the directory lists them in.
  WriteFile(dir / "tWICE.EXE", "mostly upper");
  std::filesystem::create_directory(dir / "sub");
  WriteFile(dir / "sub/inner.exe", "inner");

  struct Case {
    std::string name;  // DOS form, under the directory
    std::string content;
    // The DOS error number: 0 for success, 2 for file not found, 3 for path not found.
    uint16_t error;
  };
  const Case cases[] = {
      {"\\VOV.EXE", "lower", 0},
      {"\\vov.exe", "lower", 0},
      {"\\mIXED.eXE", "mixed", 0},
      {"\\TWICE.EXE", "upper", 0},        // as given, when that name exists
      {"\\twice.exe", "lower twice", 0},  // as given, when that name exists
      {"\\Twice.exe", "upper", 0},        // else the first spelling in byte order
      {"\\TWICE.exe", "upper", 0},
      {"\\sub\\INNER.EXE", "inner", 0},
      {"\\SUB\\inner.exe", "", 3},  // the directory part is taken as given
      {"\\VOV.EX", "", 2},
  };
  CriticalScript script;
  auto dos = MakeDos(script);
  for (const Case& c : cases) {
    platform::DosResult opened = dos->Open(DosForm(dir.path()) + c.name, kAccessRead);
    ASSERT_EQ(opened.error, c.error) << c.name;
    if (!opened.ok()) continue;
    EXPECT_EQ(ReadAll(*dos, static_cast<uint16_t>(opened.value)), c.content) << c.name;
    EXPECT_EQ(dos->Close(static_cast<uint16_t>(opened.value)).error, 0) << c.name;
  }
}

// DOS has one name for all of these spellings, and only a file can be opened by it: a directory
// or a FIFO that sorts first, or that has the very spelling asked for, does not hide the file.
TEST(HostDosOpen, ANameWithoutRegardToCaseFindsTheRegularFileBeforeAnythingElse) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Vov.exe");
  WriteFile(dir / "vov.exe", "file");
  // For tOOL.EXE the matches sort as TOOL.EXE (a directory), Tool.exe (a FIFO), tool.exe (the
  // file). Both wrong kinds come first, so taking the first match without looking at its kind
  // would fail here.
  std::filesystem::create_directory(dir / "TOOL.EXE");
  ASSERT_EQ(mkfifo((dir / "Tool.exe").c_str(), 0666), 0);
  WriteFile(dir / "tool.exe", "tool");
  std::filesystem::create_directory(dir / "ONLY.DIR");

  struct Case {
    std::string name;
    std::string content;
    uint16_t error;
  };
  const Case cases[] = {
      {"\\VOV.EXE", "file", 0},
      {"\\Vov.exe", "file", 0},  // the very spelling is a directory
      {"\\vov.exe", "file", 0},
      {"\\TOOL.EXE", "tool", 0},
      {"\\tOOL.EXE", "tool", 0},
      {"\\only.dir", "", 5},  // nothing else to take
  };
  CriticalScript script;
  auto dos = MakeDos(script);
  alarm(20);  // opening the FIFO would block
  for (const Case& c : cases) {
    platform::DosResult opened = dos->Open(DosForm(dir.path()) + c.name, kAccessReadWrite);
    EXPECT_EQ(opened.error, c.error) << c.name;
    if (!opened.ok()) continue;
    EXPECT_EQ(ReadAll(*dos, static_cast<uint16_t>(opened.value)), c.content) << c.name;
    EXPECT_EQ(dos->Close(static_cast<uint16_t>(opened.value)).error, 0) << c.name;
  }
  // Without this the pending alarm would go off in a later test and end the whole test program.
  alarm(0);
}

TEST(HostDosOpen, RefusesWhatDosWouldRefuseWithItsErrorNumberAndNeverBlocks) {
  TempDir dir;
  WriteFile(dir / "plain", "plain");
  WriteFile(dir / "ro", "read-only");
  chmod((dir / "ro").c_str(), 0444);
  WriteFile(dir / "group-writable", "owner may not write");
  // The owner's digit is 4, read only, while the group's is 6, read and write. A check that took
  // any write bit as leave to write would let this one through.
  chmod((dir / "group-writable").c_str(), 0464);
  std::filesystem::create_directory(dir / "VOV.EXE");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0666), 0);

  struct Case {
    std::string path;  // host form; a leading '@' stands for the directory
    uint8_t access;
    uint16_t error;
  };
  const Case cases[] = {
      {"@/missing", kAccessRead, 2},
      {"@/no-such-dir/missing", kAccessRead, 3},
      {"@/plain/missing", kAccessRead, 3},  // a file where a directory should be
      {"@/VOV.EXE", kAccessRead, 5},
      {"@/vov.exe", kAccessReadWrite, 5},  // found without regard to case, still a directory
      {"@/pipe", kAccessRead, 5},
      {"@/pipe", kAccessWrite, 5},
      {"@/pipe", kAccessReadWrite, 5},
      {"/dev/null", kAccessRead, 5},
      {"/dev/null", kAccessReadWrite, 5},
      {"@/ro", kAccessReadWrite, 5},
      {"@/ro", kAccessWrite, 5},
      {"@/ro", kAccessRead, 0},
      {"@/group-writable", kAccessReadWrite, 5},
      {"@/plain", kAccessReadWrite, 0},
      {"@/plain", kAccessWrite, 0},
      {"@/plain", 3, 12},
      {"@/plain", 0x40 | kAccessReadWrite, 0},  // sharing bits
  };
  CriticalScript script;
  auto dos = MakeDos(script);
  alarm(20);  // a blocking open fails the test instead of hanging it
  for (const Case& c : cases) {
    // With the directory at /tmp/x, "@/ro" becomes "/tmp/x/ro"; "/dev/null" has no '@' and stays
    // as it is.
    std::string path = c.path[0] == '@' ? dir.path() + c.path.substr(1) : c.path;
    platform::DosResult opened = dos->Open(DosForm(path), c.access);
    EXPECT_EQ(opened.error, c.error) << c.path << " access " << int(c.access);
    if (opened.ok()) {
      EXPECT_EQ(dos->Close(static_cast<uint16_t>(opened.value)).error, 0);
    }
  }
  alarm(0);
  EXPECT_TRUE(script.codes.empty()) << "none of these is a critical error";
  EXPECT_EQ(ReadFile(dir / "ro"), "read-only");
}

TEST(HostDosOpen, HandlesAreDosHandlesFromFiveToNineteen) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  CriticalScript script;
  auto dos = MakeDos(script);
  std::vector<uint16_t> handles;
  // Fifteen opens of the same file, none closed, take 5 to 19; the sixteenth must fail with error
  // 4, too many open files. Closing 9 then leaves a single gap for the next open to fill.
  for (int i = 0; i < 15; ++i) {
    platform::DosResult opened = dos->Open(DosForm(dir / "f"), kAccessRead);
    ASSERT_TRUE(opened.ok()) << i;
    handles.push_back(static_cast<uint16_t>(opened.value));
  }
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  EXPECT_EQ(dos->Open(DosForm(dir / "f"), kAccessRead).error, 4);
  ASSERT_EQ(dos->Close(9).error, 0);
  EXPECT_EQ(dos->Open(DosForm(dir / "f"), kAccessRead).value, 9u) << "the lowest free handle";
}

TEST(HostDosOpen, RunningOutOfHostDescriptorsIsTooManyOpenFiles) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  // Run in a child because a lowered hard limit cannot be raised again without privilege and would
  // starve the tests that follow.
  std::optional<std::vector<long long>> result = InChild([&] {
    CriticalScript script;
    auto dos = MakeDos(script);
    // dup returns the lowest free descriptor, so all below it are taken. The limit is one above
    // the highest number allowed: with 0 to 6 in use, dup gives 7, and a limit of 7 leaves no
    // number for the next open. The HostDos is made first, so that any descriptors it holds are
    // counted. Its own handles are all still free, so error 4 here comes from the host's limit.
    int lowest_free = dup(0);
    close(lowest_free);
    rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    setrlimit(RLIMIT_NOFILE, &limit);
    return std::vector<long long>{dos->Open(DosForm(dir / "f"), kAccessRead).error};
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::vector<long long>{4});
}

TEST(HostDosOpen, EveryCallOnAHandleThatIsNotOpenIsAnInvalidHandle) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  CriticalScript script;
  auto dos = MakeDos(script);
  platform::DosResult opened = dos->Open(DosForm(dir / "f"), kAccessRead);
  ASSERT_TRUE(opened.ok());
  uint16_t closed = static_cast<uint16_t>(opened.value);
  ASSERT_EQ(dos->Close(closed).error, 0);

  uint8_t byte = 0;
  // One handle that was open and is closed again, two below the first that Open gives out, and one
  // within the range of 5 to 19 that was not opened.
  for (uint16_t handle : {closed, uint16_t{0}, uint16_t{1}, uint16_t{12}}) {
    EXPECT_EQ(dos->Read(handle, &byte, 1).error, 6) << handle;
    EXPECT_EQ(dos->Write(handle, &byte, 1).error, 6) << handle;
    EXPECT_EQ(dos->Seek(handle, 0, platform::kSeekFromStart).error, 6) << handle;
    EXPECT_EQ(dos->GetStamp(handle).error, 6) << handle;
    // The date is a valid one, so the error can only be about the handle.
    EXPECT_EQ(dos->SetStamp(handle, Packed(2020, 1, 1, 0, 0, 0)).error, 6) << handle;
    EXPECT_EQ(dos->Close(handle).error, 6) << handle;
  }
}

}  // namespace
}  // namespace dovoze::host::testing
