/*
 * Runs the critical error trap against a simulated PC and checks how a recorded critical error is
 * merged with the ordinary I/O result. The tests put a Files over a SimPc, raise an error through
 * a DOS call or by calling the handler directly, then read the outcome with TrapIoResult. The
 * trap's pending flag and code and the file layer's untaken error are state that this read clears,
 * so a second read gives 0. The last test follows the interrupt vector from installation to
 * program end.
 */
#include "files/critical_error_trap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "platform/sim/sim_pc.h"

namespace dovoze {
namespace {

using platform::CriticalAction;
using sim::DriveState;
using sim::SimFile;
using sim::SimPc;

// One DOS call made under the installed trap, then the merged result.
struct MergeCase {
  const char* what;
  uint8_t dos_major, dos_minor;
  DriveState drive_a;
  bool write;  // open A:\F.DAT read/write and write to it, else open A:\F.DAT for reading
  // The critical code sits in the high byte and the I/O result in the low byte. Code 0 appears as
  // 0Dh, so an ignored error with a write reported as successful gives 0D00h and cannot be
  // mistaken for 0, the value for no error.
  uint16_t expected;
};

TEST(TrapIoResult, MergesARecordedCriticalError) {
  const std::vector<MergeCase> cases = {
      // DOS fails the open (83) after code 2: 0200h + 83.
      {"not ready, fail", 6, 22, DriveState::NotReady, false, 0x0200 + 83},
      // DOS 2 ignores the error and the open finds nothing (2): 0200h + 2.
      {"not ready, ignore", 2, 11, DriveState::NotReady, false, 0x0202},
      // Code 0 under ignore: the write reports success, the merge still fails it.
      {"write-protected, ignore", 2, 11, DriveState::WriteProtected, true, 0x0D00},
      {"write-protected, fail", 3, 0, DriveState::WriteProtected, true, 0x0D00 + 83},
      {"no critical error", 6, 22, DriveState::Ready, false, 0},
  };
  for (const MergeCase& c : cases) {
    SimPc pc;
    // The version must be in place before the trap is installed, because it decides whether DOS is
    // told to fail the call or to ignore the error.
    pc.SetDosVersion(c.dos_major, c.dos_minor);
    pc.SetDrive('A', c.drive_a);
    pc.MakeFile("A:\\F.DAT", SimFile{std::vector<uint8_t>(10), {}, false, false});
    Files files(pc);
    files.locator.InstallCriticalErrorTrap();
    DosFile file;
    files.io.Assign(file, "A:\\F.DAT");
    files.io.FileMode = c.write ? platform::kAccessReadWrite : platform::kAccessRead;
    files.io.Reset(file);
    if (c.write) {
      ASSERT_EQ(files.io.TakeIoResult(), 0) << c.what;  // opening raises nothing
      const uint8_t byte = 1;
      files.io.BlockWrite(file, &byte, 1);
    }
    EXPECT_EQ(files.locator.TrapIoResult(), c.expected) << c.what;
    EXPECT_EQ(files.trap.CriticalErrorPending, 0) << c.what;
    EXPECT_EQ(files.trap.CriticalErrorCode, 0) << c.what;
    EXPECT_EQ(files.locator.TrapIoResult(), 0) << c.what << ": taken once";
    EXPECT_EQ(pc.Prompts(), 0) << c.what;
  }
}

TEST(TrapIoResult, WithoutCriticalErrorIsThePlainResult) {
  SimPc pc;
  Files files(pc);
  files.locator.InstallCriticalErrorTrap();
  DosFile file;
  files.io.Assign(file, "C:\\NONE.DAT");
  files.io.Reset(file);
  EXPECT_EQ(files.locator.TrapIoResult(), 2);
  EXPECT_EQ(files.locator.TrapIoResult(), 0);
}

// With 103 (67h) in the file layer and code 12 recorded, the merged value is 0C67h. No trap is
// installed; the handler is called directly, so the recording does not depend on the vector.
TEST(TrapIoResult, HighByteOfTheResultGivesWayToTheCode) {
  SimPc pc;
  Files files(pc);
  DosFile never_opened;
  files.io.Seek(never_opened, 0);  // the file layer's own error, 103
  files.trap.CriticalErrorHandler(12);
  EXPECT_EQ(files.locator.TrapIoResult(), 0x0C00 + 103);
}

TEST(CriticalErrorHandler, AnswersFailFromDos3AndIgnoreBefore) {
  struct Case {
    uint8_t major, minor;
    uint8_t can_fail;
    CriticalAction action;
  };
  // 2.99 next to 3.0 shows that the major number alone draws the line.
  const std::vector<Case> cases = {
      {2, 11, 0, CriticalAction::Ignore},
      {2, 99, 0, CriticalAction::Ignore},
      {3, 0, 1, CriticalAction::Fail},
      {6, 22, 1, CriticalAction::Fail},
  };
  for (const Case& c : cases) {
    SimPc pc;
    pc.SetDosVersion(c.major, c.minor);
    Files files(pc);
    files.locator.InstallCriticalErrorTrap();
    CriticalErrorTrap& trap = files.trap;
    EXPECT_EQ(trap.DosCanFail, c.can_fail);
    EXPECT_EQ(pc.GetVector(platform::vectors::kCriticalError), &trap);
    EXPECT_EQ(trap.Interrupt(2), static_cast<uint8_t>(c.action));
    EXPECT_EQ(trap.CriticalErrorPending, 1);
    EXPECT_EQ(trap.CriticalErrorCode, 2);
  }
}

TEST(CriticalErrorTrap, StartsAsLoaded) {
  SimPc pc;
  Files files(pc);
  EXPECT_EQ(files.trap.CriticalErrorPending, 0);
  EXPECT_EQ(files.trap.CriticalErrorCode, 0);
  EXPECT_EQ(files.trap.DosCanFail, 1);
  EXPECT_EQ(files.patch.FileError, 0);
  EXPECT_EQ(files.patch.TimestampMode, 1);
  EXPECT_EQ(files.io.FileMode, platform::kAccessReadWrite);
}

// The restore runs after the steps registered later and before those registered earlier.
TEST(CriticalErrorTrap, RestoredAsATerminationStepInItsTurn) {
  SimPc pc;
  std::vector<std::string> order;
  const platform::Vector dos_handler = pc.GetVector(platform::vectors::kCriticalError);
  Files files(pc);
  auto note = [&](const std::string& step) {
    const bool restored = pc.GetVector(platform::vectors::kCriticalError) == dos_handler;
    order.push_back(step + (restored ? " restored" : " not restored"));
  };
  pc.AddTerminationStep([&] { note("earlier"); });
  files.locator.InstallCriticalErrorTrap();
  EXPECT_EQ(files.trap.PreviousCriticalVector, dos_handler);
  // Leaves an error pending so that the check after the halt can show it cleared on the way out.
  files.trap.CriticalErrorHandler(2);
  pc.AddTerminationStep([&] { note("later"); });
  // Halt runs the termination steps, last registered first, and ends in an exception, which lets
  // the test go on. The order is later, the trap's restore, earlier.
  EXPECT_THROW(pc.Halt(0), platform::ProgramEnded);
  EXPECT_EQ(order, (std::vector<std::string>{"later not restored", "earlier restored"}));
  EXPECT_EQ(files.trap.CriticalErrorPending, 0);
  EXPECT_TRUE(pc.VectorsRestored());
}

}  // namespace
}  // namespace dovoze
