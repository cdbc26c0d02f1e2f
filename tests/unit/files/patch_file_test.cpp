/*
 * Checks finding a marked block in a file, reading and writing it in place, and closing with the
 * right date stamp. A test opens the file through OpenAndFind or OpenPatchFile, works at a
 * position and may end with ClosePatchFile; these calls leave their outcome in FileError,
 * replacing the one before, so it is read before the next call. Faults set on the simulated PC
 * make a seek, read, write, close or allocation fail. Tests that loop over cases build their own
 * PC, which hides the fixture's members of the same name.
 */
#include "files/patch_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "installer/configuration_block.h"
#include "platform/sim/sim_pc.h"

namespace dovoze {
namespace {

using sim::FileStamp;
using sim::SimFile;
using sim::SimPc;

// Even seconds, since a DOS stamp counts in steps of two.
const FileStamp kOldStamp{1994, 3, 1, 14, 32, 10};
constexpr platform::DosDate kToday{2026, 12, 21};

class PatchFileTest : public ::testing::Test {
 protected:
  // The filler is the low byte of 7 * i: neighbouring bytes differ, so data shifted by one shows
  // up. A marker_at of -1 means no marker; otherwise the marker has to fit before size. It goes in
  // after the filler, and before is copied last to hold the finished file.
  void Make(std::size_t size, int64_t marker_at = -1) {
    SimFile file{std::vector<uint8_t>(size), kOldStamp, false, false};
    for (std::size_t i = 0; i < size; ++i) file.bytes[i] = static_cast<uint8_t>(i * 7);
    if (marker_at >= 0) std::copy(BlockMarker.begin(), BlockMarker.end(), file.bytes.begin() + marker_at);
    pc.MakeFile("C:\\VOV.EXE", file);
    pc.SetToday(kToday);
    before = *pc.File("C:\\VOV.EXE");
  }
  uint32_t OpenAndFind() {
    return files.patch.OpenAndFind("C:\\VOV.EXE", file, BlockMarker.data(), BlockMarkerLength);
  }
  const SimFile& Now() { return *pc.File("C:\\VOV.EXE"); }

  SimPc pc;
  // Built on pc, so pc must stay declared first.
  Files files{pc};
  PatchFile file;
  SimFile before;
};

TEST_F(PatchFileTest, OpensReadWriteAndSavesTheStamp) {
  Make(5000, 3000);
  EXPECT_EQ(OpenAndFind(), 3000);
  EXPECT_EQ(files.patch.FileError, 0);
  ASSERT_EQ(pc.Opens().size(), 1u);
  EXPECT_EQ(pc.Opens()[0].access, platform::kAccessReadWrite);
  EXPECT_EQ(file.SavedStamp, kOldStamp.Packed());
}

TEST_F(PatchFileTest, OpenFailuresReportDosErrorsAndSearchNothing) {
  struct Case {
    const char* what;
    bool read_only, locked, missing;
    uint16_t error;
  };
  const std::vector<Case> cases = {
      {"read-only", true, false, false, 5},
      {"locked", false, true, false, 5},
      {"missing", false, false, true, 2},
  };
  for (const Case& c : cases) {
    SimPc pc;
    if (!c.missing) {
      SimFile f{std::vector<uint8_t>(5000), kOldStamp, c.read_only, c.locked};
      std::copy(BlockMarker.begin(), BlockMarker.end(), f.bytes.begin() + 3000);
      pc.MakeFile("C:\\VOV.EXE", f);
    }
    pc.FaultHeap();  // a search would fail with 203
    Files files(pc);
    PatchFile file;
    file.SavedStamp = 0x12345678;
    EXPECT_EQ(files.patch.OpenAndFind("C:\\VOV.EXE", file, BlockMarker.data(), BlockMarkerLength), 0)
        << c.what;
    EXPECT_EQ(files.patch.FileError, c.error) << c.what;
    EXPECT_EQ(file.SavedStamp, 0x12345678u) << c.what << ": no stamp read";
  }
}

TEST_F(PatchFileTest, NoHeapFor203AndTheFileStaysOpen) {
  Make(5000, 3000);
  pc.FaultHeap();
  EXPECT_EQ(OpenAndFind(), 0);
  EXPECT_EQ(files.patch.FileError, kNoHeap);
  uint8_t block[BlockLength] = {};
  // Works without reopening, which proves the file is still open, and brings FileError from 203
  // back to 0.
  files.patch.ReadBlockAt(file, 3000, block, BlockLength);
  EXPECT_EQ(files.patch.FileError, 0);
  EXPECT_EQ(block[1], 'V');
}

TEST_F(PatchFileTest, AReadFaultDuringTheSearchReleasesTheBuffer) {
  struct Case {
    uint32_t good_reads;
    int64_t marker_at;
  };
  // The first read fails; or the first succeeds and the marker lies in the second chunk.
  for (const Case& c : std::vector<Case>{{0, 9000}, {1, 100}}) {
    SimPc pc;
    SimFile f{std::vector<uint8_t>(10000), kOldStamp, false, false};
    std::copy(BlockMarker.begin(), BlockMarker.end(), f.bytes.begin() + c.marker_at);
    pc.MakeFile("C:\\VOV.EXE", f);
    // good_reads is the number of reads that succeed before the fault, so 0 fails at once and 1
    // lets the search begin and fail on a later chunk.
    pc.FaultRead("C:\\VOV.EXE", c.good_reads);
    Files files(pc);
    PatchFile file;
    EXPECT_EQ(files.patch.OpenAndFind("C:\\VOV.EXE", file, BlockMarker.data(), BlockMarkerLength), 0);
    EXPECT_EQ(files.patch.FileError, 30) << c.good_reads;
    EXPECT_EQ(pc.OutstandingBlocks(), 0u);
  }
}

TEST_F(PatchFileTest, ReadBlockAtReportsAShortRead) {
  Make(1000);
  // There is no marker to find, yet the call is needed: it leaves the file open for the block
  // calls.
  OpenAndFind();
  std::vector<uint8_t> block(17, 0xEE);
  // 990 + 17 runs 7 bytes past the end, so 10 bytes arrive and block[10] keeps its EEh. Below, 983
  // + 17 is exactly 1000 and succeeds.
  files.patch.ReadBlockAt(file, 990, block.data(), 17);
  EXPECT_EQ(files.patch.FileError, kShortRead);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 10),
            std::vector<uint8_t>(before.bytes.begin() + 990, before.bytes.end()))
      << "the bytes that arrived are there";
  EXPECT_EQ(block[10], 0xEE);
  files.patch.ReadBlockAt(file, 983, block.data(), 17);
  EXPECT_EQ(files.patch.FileError, 0) << "exactly to the end";
}

TEST_F(PatchFileTest, AFailedMoveEndsTheCallBeforeAnyDataMoves) {
  Make(1000);
  OpenAndFind();
  pc.FaultSeek("C:\\VOV.EXE", 5);
  std::vector<uint8_t> block(17, 0xEE);
  files.patch.ReadBlockAt(file, 5, block.data(), 17);
  EXPECT_EQ(files.patch.FileError, 25);
  EXPECT_EQ(block, std::vector<uint8_t>(17, 0xEE));
  // The block still holds EEh, so bytes written in spite of the failed move would show in the
  // comparison with before.
  files.patch.WriteBlockAt(file, 5, block.data(), 17);
  EXPECT_EQ(files.patch.FileError, 25);
  EXPECT_EQ(Now(), before);
  files.patch.ReadBlockAt(file, 0, block.data(), 17);
  EXPECT_EQ(files.patch.FileError, 0) << "the error was taken, the file works on";
}

TEST_F(PatchFileTest, WriteBlockAtWritesInPlaceOrReportsAShortWrite) {
  Make(5000, 3000);
  OpenAndFind();
  const std::vector<uint8_t> block = {8, 'V', 'U', 'Z', '8', '0', '1', 'I', 'Z', 0, 1, 0, 1, 0, 1, 7, 0};
  files.patch.WriteBlockAt(file, 3000, block.data(), BlockLength);
  EXPECT_EQ(files.patch.FileError, 0);
  std::vector<uint8_t> expected = before.bytes;
  std::copy(block.begin(), block.end(), expected.begin() + 3000);
  EXPECT_EQ(Now().bytes, expected);

  pc.FaultWrite("C:\\VOV.EXE");
  files.patch.WriteBlockAt(file, 3000, block.data(), BlockLength);
  EXPECT_EQ(files.patch.FileError, kShortWrite);
}

// The time half bit for bit, also a seconds field that no clock gives (31, "62 seconds").
TEST_F(PatchFileTest, CloseInTodayModeKeepsTheTimeOfDay) {
  for (const FileStamp old : {kOldStamp, FileStamp{2001, 12, 31, 23, 59, 62}}) {
    SimPc pc;
    pc.SetToday(kToday);
    pc.MakeFile("C:\\VOV.EXE", SimFile{std::vector<uint8_t>(100), old, false, false});
    Files files(pc);
    PatchFile file;
    // This open does no search, so a file without a marker will do.
    files.patch.OpenPatchFile("C:\\VOV.EXE", file);
    const uint8_t byte = 1;
    files.patch.WriteBlockAt(file, 10, &byte, 1);
    files.patch.ClosePatchFile(file);
    EXPECT_EQ(files.patch.FileError, 0);
    // The date is the high half and the time the low half. In the DOS layout 14:32:10 is 14 * 2048
    // + 32 * 32 + 5 = 29701, or 7405h; the close must carry these bits over unchanged while the
    // date becomes that of kToday.
    const uint32_t stamp = pc.File("C:\\VOV.EXE")->stamp.Packed();
    EXPECT_EQ(stamp & 0xFFFF, old.Packed() & 0xFFFF);
    EXPECT_EQ(stamp >> 16, (FileStamp{2026, 12, 21, 0, 0, 0}.Packed() >> 16));
    EXPECT_EQ(file.SavedStamp, stamp) << "the saved stamp holds the new one";
  }
}

TEST_F(PatchFileTest, CloseByTimestampMode) {
  struct Case {
    uint8_t mode;
    bool write;
    FileStamp expected;
  };
  const FileStamp today_old_time{2026, 12, 21, 14, 32, 10};
  // Mode 0 puts the old stamp back even after a write. Mode 1 sets today's date even if nothing
  // was written. The rows with 2 and 255 set no stamp, so an unwritten file keeps its own.
  const std::vector<Case> cases = {
      {0, true, kOldStamp},
      {0, false, kOldStamp},
      {1, false, today_old_time},
      {2, false, kOldStamp},  // unwritten: DOS leaves it
      {255, false, kOldStamp},
  };
  for (const Case& c : cases) {
    SimPc pc;
    pc.SetToday(kToday);
    pc.MakeFile("C:\\VOV.EXE", SimFile{std::vector<uint8_t>(100), kOldStamp, false, false});
    Files files(pc);
    files.patch.TimestampMode = c.mode;
    PatchFile file;
    files.patch.OpenPatchFile("C:\\VOV.EXE", file);
    if (c.write) {
      const uint8_t byte = 1;
      files.patch.WriteBlockAt(file, 10, &byte, 1);
    }
    files.patch.ClosePatchFile(file);
    EXPECT_EQ(files.patch.FileError, 0);
    EXPECT_EQ(pc.File("C:\\VOV.EXE")->stamp, c.expected) << int{c.mode};
  }
}

TEST_F(PatchFileTest, CloseWithNoStampModeLetsDosStampAWrittenFile) {
  Make(100);
  files.patch.TimestampMode = 2;
  OpenAndFind();
  const uint8_t byte = 1;
  files.patch.WriteBlockAt(file, 10, &byte, 1);
  files.patch.ClosePatchFile(file);
  EXPECT_EQ(files.patch.FileError, 0);
  // DOS picks this stamp itself, so the test asks just for a change and the year of kToday.
  EXPECT_NE(Now().stamp, kOldStamp);
  EXPECT_EQ(Now().stamp.year, 2026);
}

TEST_F(PatchFileTest, ACloseFailureIsReported) {
  Make(100);
  pc.FaultClose("C:\\VOV.EXE");
  OpenAndFind();
  files.patch.ClosePatchFile(file);
  EXPECT_EQ(files.patch.FileError, 6);
}

// Before DOS 3.0 the trap can only tell DOS to ignore the error, and DOS then reports the write
// as done; the recorded critical error still makes it a failure.
TEST_F(PatchFileTest, AWriteThatRaisedACriticalErrorFails) {
  struct Case {
    uint8_t major, minor;
    uint16_t error;
  };
  // From DOS 3 the failed write gives 83, and FileError is that plain number, without the code in
  // the high byte that TrapIoResult adds. DOS 2 reports success, so the merged 0D00h is what
  // remains to signal the failure.
  for (const Case& c : std::vector<Case>{{6, 22, 83}, {3, 30, 83}, {2, 11, 0x0D00}}) {
    SimPc pc;
    pc.SetDosVersion(c.major, c.minor);
    pc.SetDrive('A', sim::DriveState::WriteProtected);
    SimFile f{std::vector<uint8_t>(5000), kOldStamp, false, false};
    std::copy(BlockMarker.begin(), BlockMarker.end(), f.bytes.begin() + 3000);
    pc.MakeFile("A:\\VOV.EXE", f);
    Files files(pc);
    files.locator.InstallCriticalErrorTrap();
    PatchFile file;
    ASSERT_EQ(files.patch.OpenAndFind("A:\\VOV.EXE", file, BlockMarker.data(), BlockMarkerLength), 3000);
    ASSERT_EQ(files.patch.FileError, 0) << "reading raises nothing";
    // Ones differ from the bytes in the file, so a write that got through would break the
    // comparison with f.
    const std::vector<uint8_t> block(BlockLength, 1);
    files.patch.WriteBlockAt(file, 3000, block.data(), BlockLength);
    EXPECT_EQ(files.patch.FileError, c.error) << int{c.major};
    EXPECT_EQ(files.trap.CriticalErrorPending, 0);
    EXPECT_EQ(*pc.File("A:\\VOV.EXE"), f);
    EXPECT_EQ(pc.Prompts(), 0);
  }
}

// A stamp that cannot be set is not reported, and leaves nothing behind for the close.
TEST_F(PatchFileTest, AStampRefusedByTheDriveIsNotReported) {
  for (const uint8_t major : {uint8_t{2}, uint8_t{6}}) {
    SimPc pc;
    pc.SetDosVersion(major, 0);
    pc.SetDrive('A', sim::DriveState::WriteProtected);
    pc.MakeFile("A:\\VOV.EXE", SimFile{std::vector<uint8_t>(100), kOldStamp, false, false});
    Files files(pc);
    files.locator.InstallCriticalErrorTrap();
    PatchFile file;
    files.patch.OpenPatchFile("A:\\VOV.EXE", file);
    // TimestampMode is 1 by default, so the close tries to set today's date on a write-protected
    // drive. Both the I/O error and the recorded critical error have to be dropped before the file
    // itself is closed, or that step would be skipped or reported as failed.
    files.patch.ClosePatchFile(file);
    EXPECT_EQ(files.patch.FileError, 0) << int{major};
    EXPECT_EQ(files.trap.CriticalErrorPending, 0);
    EXPECT_EQ(pc.File("A:\\VOV.EXE")->stamp, kOldStamp);
  }
}

TEST_F(PatchFileTest, TryAllocateAndFreeAndClear) {
  void* block = nullptr;
  EXPECT_TRUE(files.patch.TryAllocate(block, 4096));
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(pc.OutstandingBlocks(), 1u);
  // Clearing the pointer is what lets the second call below do nothing.
  files.patch.FreeAndClear(block, 4096);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(pc.OutstandingBlocks(), 0u);
  files.patch.FreeAndClear(block, 4096);  // nothing on null
  pc.FaultHeap();
  EXPECT_FALSE(files.patch.TryAllocate(block, 4096));
  EXPECT_EQ(block, nullptr);
}

}  // namespace
}  // namespace dovoze
