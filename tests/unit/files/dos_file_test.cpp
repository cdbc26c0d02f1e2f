/*
 * Checks the file layer on a simulated PC holding one 100-byte file: opening, moving, reading and
 * closing, and above all how an error is held until TakeIoResult fetches it. Calls made while an
 * error is held have no effect, so a test takes the result before the next step it wants carried
 * out.
 */
#include "files/dos_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/sim_pc.h"

namespace dovoze {
namespace {

using sim::SimFile;
using sim::SimPc;

class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bytes(100);
    // Each byte equals its offset, so a byte read back tells where the file pointer stood.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    pc.MakeFile("C:\\F.DAT", SimFile{bytes, {}, false, false});
    io.Assign(file, "C:\\F.DAT");
  }
  SimPc pc;
  DosFileLayer io{pc};
  DosFile file;
};

TEST_F(DosFileTest, ResetOpensWithTheProgramWideMode) {
  io.FileMode = platform::kAccessRead;
  io.Reset(file);
  EXPECT_EQ(io.TakeIoResult(), 0);
  ASSERT_EQ(pc.Opens().size(), 1u);
  EXPECT_EQ(pc.Opens()[0].access, platform::kAccessRead);
  EXPECT_EQ(io.FileSize(file), 100);
}

// Until the result is taken, later calls do nothing, so one result covers a run of calls.
TEST_F(DosFileTest, AnUntakenErrorStopsTheCallsAfterIt) {
  io.Reset(file);
  ASSERT_EQ(io.TakeIoResult(), 0);
  pc.FaultSeek("C:\\F.DAT", 7);
  io.Seek(file, 50);
  io.Seek(file, 7);  // fails: the pointer stays at 50
  uint8_t byte = 0xEE;
  EXPECT_EQ(io.BlockRead(file, &byte, 1), 0);
  EXPECT_EQ(byte, 0xEE);
  EXPECT_EQ(io.TakeIoResult(), 25);
  EXPECT_EQ(io.TakeIoResult(), 0) << "taking it resets it";
  EXPECT_EQ(io.BlockRead(file, &byte, 1), 1);
  EXPECT_EQ(byte, 50);
}

TEST_F(DosFileTest, CallsOnAFileThatIsNotOpenFail) {
  uint8_t byte = 0;
  EXPECT_EQ(io.BlockRead(file, &byte, 1), 0);
  // The file is assigned but not yet opened. The error must be taken here, or the Reset below
  // would do nothing.
  EXPECT_EQ(io.TakeIoResult(), kFileNotOpen);
  io.Reset(file);
  io.Close(file);
  EXPECT_EQ(io.TakeIoResult(), 0);
  io.Close(file);
  EXPECT_EQ(io.TakeIoResult(), kFileNotOpen);
  EXPECT_FALSE(io.GetFTime(file).ok());
}

}  // namespace
}  // namespace dovoze
