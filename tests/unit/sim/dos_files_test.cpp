/*
 * Checks the simulated DOS file calls: how paths are resolved, which errors they give, how handles
 * are numbered and how the file pointer moves. The fixture lays out files on two drives, each with
 * a current directory of its own, and the tests then work through open, read, write, seek and
 * close. Results are read back through a handle or directly from the stored file.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim_test_support.h"

namespace dovoze::sim {
namespace {

using platform::DosResult;
using platform::kAccessRead;
using platform::kAccessReadWrite;
using platform::kAccessWrite;
using test::Bytes;

// Every file holds its own canonical path, so a read shows which file an open found.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* path : {"C:\\VOV.EXE", "C:\\UTIL\\VOV.EXE", "D:\\X\\F.TXT", "C:\\LOCK.EXE", "C:\\RO.EXE"}) {
      SimFile file;
      file.bytes = Bytes(path);
      file.locked = std::string(path) == "C:\\LOCK.EXE";
      file.read_only = std::string(path) == "C:\\RO.EXE";
      pc.MakeFile(path, file);
    }
    // C:\TOOLS holds no file and so has to be made explicitly; C:\UTIL comes into being with the
    // file in it.
    pc.MakeDirectory("C:\\TOOLS");
    pc.SetCurrentDirectory('C', "C:\\UTIL");
    // A path such as D:F.TXT starts from this directory, although paths without a drive are taken
    // from C.
    pc.SetCurrentDirectory('D', "D:\\X");
  }

  // Reads on from the current file pointer, at most 64 bytes, and leaves the pointer behind what
  // it read.
  std::string Contents(uint16_t handle) {
    uint8_t buffer[64];
    DosResult read = pc.Read(handle, buffer, sizeof buffer);
    EXPECT_TRUE(read.ok());
    return std::string(buffer, buffer + read.value);
  }

  SimPc pc;
};

TEST_F(DosFilesTest, PathsResolveAgainstDrivesAndCurrentDirectories) {
  struct Case {
    const char* path;
    uint8_t access;
    uint16_t error;
    const char* opened;  // the file found, when the open succeeds
  };
  // The errors are DOS's: 2 file not found, 3 path not found, 5 access denied, 15 invalid drive. A
  // missing last name gives 2, as in C:\TOOLS\VOV.EXE, but a bad part before it gives 3, as in
  // C:\NODIR\VOV.EXE. Going above the root and an empty part between two backslashes also count as
  // a bad path.
  const Case cases[] = {
      {"C:\\UTIL\\VOV.EXE", kAccessRead, 0, "C:\\UTIL\\VOV.EXE"},
      {"c:\\util\\Vov.exe", kAccessReadWrite, 0, "C:\\UTIL\\VOV.EXE"},
      {"VOV.EXE", kAccessRead, 0, "C:\\UTIL\\VOV.EXE"},
      {"\\VOV.EXE", kAccessRead, 0, "C:\\VOV.EXE"},
      {"C:VOV.EXE", kAccessRead, 0, "C:\\UTIL\\VOV.EXE"},
      {"D:F.TXT", kAccessRead, 0, "D:\\X\\F.TXT"},
      {"..\\VOV.EXE", kAccessRead, 0, "C:\\VOV.EXE"},
      {"C:\\TOOLS\\..\\UTIL\\.\\VOV.EXE", kAccessRead, 0, "C:\\UTIL\\VOV.EXE"},
      {"C:/UTIL/VOV.EXE", kAccessRead, 0, "C:\\UTIL\\VOV.EXE"},
      {"C:\\RO.EXE", kAccessRead, 0, "C:\\RO.EXE"},
      {"C:\\NONE.EXE", kAccessRead, 2, nullptr},
      {"C:\\TOOLS\\VOV.EXE", kAccessRead, 2, nullptr},
      {"C:\\NODIR\\VOV.EXE", kAccessRead, 3, nullptr},
      {"C:\\VOV.EXE\\X", kAccessRead, 3, nullptr},
      {"C:\\..\\VOV.EXE", kAccessRead, 3, nullptr},
      {"C:\\UTIL\\\\VOV.EXE", kAccessRead, 3, nullptr},
      {"C:\\UTIL", kAccessRead, 5, nullptr},
      {"C:\\LOCK.EXE", kAccessRead, 5, nullptr},
      {"C:\\RO.EXE", kAccessWrite, 5, nullptr},
      {"C:\\RO.EXE", kAccessReadWrite, 5, nullptr},
      {"E:\\VOV.EXE", kAccessRead, 15, nullptr},
  };
  for (const Case& c : cases) {
    DosResult open = pc.Open(c.path, c.access);
    EXPECT_EQ(open.error, c.error) << c.path;
    // The null check matters when an open succeeds against expectation: the comparison below must
    // not get a null string.
    if (!open.ok() || !c.opened) continue;
    // A handle opened only for writing cannot be read, so its contents are not compared.
    if (c.access != kAccessWrite) {
      EXPECT_EQ(Contents(static_cast<uint16_t>(open.value)), c.opened) << c.path;
    }
    EXPECT_TRUE(pc.Close(static_cast<uint16_t>(open.value)).ok());
  }
}

TEST_F(DosFilesTest, OpensAreRecordedAsPassedAndProbesAreTheReadOnlyOnes) {
  pc.Open("vov.exe", kAccessRead);
  pc.Open("C:\\UTIL\\VOV.EXE", kAccessReadWrite);
  // This open fails for want of a drive but is recorded all the same.
  pc.Open("E:\\VOV.EXE", kAccessRead);
  ASSERT_EQ(pc.Opens().size(), 3u);
  EXPECT_EQ(pc.Opens()[1].path, "C:\\UTIL\\VOV.EXE");
  EXPECT_EQ(pc.Opens()[1].access, kAccessReadWrite);
  // Probes keep the spelling the caller used, and the read-write open is left out.
  EXPECT_EQ(pc.Probes(), (std::vector<std::string>{"vov.exe", "E:\\VOV.EXE"}));
}

TEST_F(DosFilesTest, HandlesStartAtFiveAndAreReused) {
  // Handles 0 to 4 belong to the standard devices that DOS opens for a program, so 5 is the first
  // free one.
  EXPECT_EQ(pc.Open("C:\\VOV.EXE", kAccessRead).value, 5u);
  EXPECT_EQ(pc.Open("C:\\VOV.EXE", kAccessRead).value, 6u);
  EXPECT_TRUE(pc.Close(5).ok());
  // The lowest free number is given out, although 6 is still open.
  EXPECT_EQ(pc.Open("C:\\VOV.EXE", kAccessRead).value, 5u);
  EXPECT_EQ(pc.Close(7).error, 6);
  uint8_t byte;
  EXPECT_EQ(pc.Read(7, &byte, 1).error, 6);
  EXPECT_EQ(pc.Write(7, &byte, 1).error, 6);
  EXPECT_EQ(pc.Seek(7, 0, platform::kSeekFromStart).error, 6);
  EXPECT_EQ(pc.GetStamp(7).error, 6);
}

TEST_F(DosFilesTest, SeekReadAndWriteMoveOneFilePointer) {
  uint16_t handle = static_cast<uint16_t>(pc.Open("C:\\VOV.EXE", kAccessReadWrite).value);  // "C:\VOV.EXE", 10 bytes
  // Three before the end of ten bytes is position 7, where "EXE" begins.
  EXPECT_EQ(pc.Seek(handle, -3, platform::kSeekFromEnd).value, 7u);
  EXPECT_EQ(Contents(handle), "EXE");
  // A move by 0 from the current place only reports the pointer, which the read took to 10.
  EXPECT_EQ(pc.Seek(handle, 0, platform::kSeekFromCurrent).value, 10u);
  // 10 - 11 would lie before the start of the file, which gives DOS's seek error 25.
  EXPECT_EQ(pc.Seek(handle, -11, platform::kSeekFromCurrent).error, 25);
  EXPECT_EQ(pc.Seek(handle, 3, platform::kSeekFromStart).value, 3u);
  std::vector<uint8_t> text = Bytes("ZZ");
  EXPECT_EQ(pc.Write(handle, text.data(), 2).value, 2u);
  // Seeking past the end is allowed. The write at 12 then fills positions 10 and 11 with zeros and
  // makes the file 14 bytes long.
  EXPECT_EQ(pc.Seek(handle, 12, platform::kSeekFromStart).value, 12u);
  EXPECT_EQ(pc.Write(handle, text.data(), 2).value, 2u);
  // The length 14 is given because the text contains NULs, at which a plain literal would be cut
  // off.
  EXPECT_EQ(pc.File("c:\\vov.exe")->bytes, Bytes(std::string("C:\\ZZV.EXE\0\0ZZ", 14)));
  EXPECT_EQ(pc.Seek(handle, 10, platform::kSeekFromStart).value, 10u);
  uint8_t buffer[8];
  // Only four bytes are left from position 10, so the read comes back short; the next one returns
  // 0 without an error.
  EXPECT_EQ(pc.Read(handle, buffer, 8).value, 4u);
  EXPECT_EQ(pc.Read(handle, buffer, 8).value, 0u);
}

TEST_F(DosFilesTest, AccessModeLimitsReadsAndWrites) {
  uint8_t byte = 0;
  uint16_t reader = static_cast<uint16_t>(pc.Open("C:\\VOV.EXE", kAccessRead).value);
  EXPECT_EQ(pc.Write(reader, &byte, 1).error, 5);
  // The access mode belongs to the handle: this one is opened on the same file while the reader is
  // still open.
  uint16_t writer = static_cast<uint16_t>(pc.Open("C:\\VOV.EXE", kAccessWrite).value);
  EXPECT_EQ(pc.Read(writer, &byte, 1).error, 5);
}

TEST_F(DosFilesTest, PutBytesGrowsTheFile) {
  // The path stored in the file is 15 bytes long, so positions 15 to 19 become a gap of zeros and
  // the two new bytes end the file at 22.
  pc.PutBytes("C:\\UTIL\\VOV.EXE", 20, {0x08, 0x56});
  const SimFile* file = pc.File("C:\\UTIL\\VOV.EXE");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->bytes.size(), 22u);
  EXPECT_EQ(file->bytes[15], 0);
  EXPECT_EQ(file->bytes[20], 0x08);
  EXPECT_EQ(file->bytes[21], 0x56);
  EXPECT_EQ(pc.File("C:\\UTIL\\NONE.EXE"), nullptr);
  // The paths come sorted, not in the order the files were made, and the empty directory C:\TOOLS
  // is not among them.
  EXPECT_EQ(pc.FilePaths(),
            (std::vector<std::string>{"C:\\LOCK.EXE", "C:\\RO.EXE", "C:\\UTIL\\VOV.EXE", "C:\\VOV.EXE", "D:\\X\\F.TXT"}));
}

}  // namespace
}  // namespace dovoze::sim
