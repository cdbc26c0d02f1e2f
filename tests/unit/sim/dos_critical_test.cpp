/*
 * Makes simulated drives fail and checks what open, read and write report, depending on the DOS
 * version and on who answers the critical error. CriticalRun sets up the version and either a
 * recording handler with a fixed answer or DOS's own handler, whose use shows in the prompt count.
 * In these cases versions 3 and 6 end the call with error 83. Version 2 has no such failure: an
 * open finds no file, a write claims full success and a read returns no bytes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim_test_support.h"

namespace dovoze::sim {
namespace {

using platform::CriticalAction;
using platform::DosResult;
using test::Bytes;
using test::RecordingHandler;

constexpr uint8_t kFail = static_cast<uint8_t>(CriticalAction::Fail);
constexpr uint8_t kIgnore = static_cast<uint8_t>(CriticalAction::Ignore);

struct Machine {
  uint8_t major;
  std::optional<uint8_t> program_answer;  // none: DOS's own handler answers
};

// Installs the program's handler, or leaves DOS's own in place.
struct CriticalRun {
  // The 0 is only a filler for a run without a program answer; that handler is not installed, so
  // it is never asked.
  explicit CriticalRun(Machine machine) : handler(machine.program_answer.value_or(0)) {
    pc.SetDosVersion(machine.major, machine.major >= 3 ? 30 : 11);
    // The vector points into this object, so a CriticalRun has to stay where it was built while pc
    // is in use.
    if (machine.program_answer) pc.SetVector(platform::vectors::kCriticalError, &handler);
  }
  SimPc pc;
  RecordingHandler handler;
};

TEST(DosCriticalTest, OpenOnADriveThatIsNotReady) {
  struct Case {
    Machine machine;
    uint16_t error;
    int prompts;
  };
  const Case cases[] = {
      {{6, kFail}, 83, 0},      // the program's trap: the call fails
      {{2, kIgnore}, 2, 0},     // before 3.0 the trap ignores: nothing there
      {{2, kFail}, 2, 0},       // before 3.0 DOS cannot fail the call
      {{3, std::nullopt}, 83, 1},
      {{2, std::nullopt}, 2, 1},
  };
  for (const Case& c : cases) {
    CriticalRun run(c.machine);
    run.pc.SetDrive('A', DriveState::NotReady);
    run.pc.MakeFile("A:\\VOV.EXE", SimFile{});  // even a file there stays out of reach
    EXPECT_EQ(run.pc.Open("a:\\vov.exe", platform::kAccessRead).error, c.error) << int(c.machine.major);
    EXPECT_EQ(run.pc.Prompts(), c.prompts) << int(c.machine.major);
    if (c.machine.program_answer) {
      // DOS's critical error code 2 means drive not ready. A single entry shows that the open was
      // tried once and not repeated.
      EXPECT_EQ(run.handler.calls, std::vector<uint8_t>{2});
    }
  }
}

TEST(DosCriticalTest, WriteOnAWriteProtectedDrive) {
  struct Case {
    Machine machine;
    DosResult write;
    int prompts;
  };
  const Case cases[] = {
      {{6, kFail}, {83, 0}, 0},
      {{2, kIgnore}, {0, 4}, 0},  // reported written, nothing stored
      {{6, std::nullopt}, {83, 0}, 1},
      {{2, std::nullopt}, {0, 4}, 1},
  };
  for (const Case& c : cases) {
    CriticalRun run(c.machine);
    // Write protection does not hinder the open, even for read and write access; the error comes
    // up only at the write.
    run.pc.SetDrive('B', DriveState::WriteProtected);
    run.pc.MakeFile("B:\\VOV.EXE", SimFile{Bytes("abcdef"), {}, false, false});
    DosResult open = run.pc.Open("B:\\VOV.EXE", platform::kAccessReadWrite);
    ASSERT_TRUE(open.ok());
    uint16_t handle = static_cast<uint16_t>(open.value);
    uint8_t buffer[6];
    EXPECT_EQ(run.pc.Read(handle, buffer, 6).value, 6u);  // reading raises nothing
    EXPECT_EQ(run.pc.Prompts(), 0);
    // The read left the file pointer at 6. Going back to 0 aims the write at existing bytes, so
    // anything stored would show in the final comparison.
    EXPECT_TRUE(run.pc.Seek(handle, 0, platform::kSeekFromStart).ok());
    std::vector<uint8_t> text = Bytes("WXYZ");
    DosResult write = run.pc.Write(handle, text.data(), 4);
    EXPECT_EQ(write.error, c.write.error) << int(c.machine.major);
    EXPECT_EQ(write.value, c.write.value) << int(c.machine.major);
    EXPECT_EQ(run.pc.Prompts(), c.prompts);
    if (c.machine.program_answer) {
      // Code 0 is DOS's critical error for a write-protected disk, again raised once.
      EXPECT_EQ(run.handler.calls, std::vector<uint8_t>{0});
    }
    EXPECT_TRUE(run.pc.Close(handle).ok());
    // The contents are intact in every case, including those where version 2 answered that four
    // bytes were written.
    EXPECT_EQ(*run.pc.File("B:\\VOV.EXE"), (SimFile{Bytes("abcdef"), {}, false, false}));
  }
}

TEST(DosCriticalTest, ReadAfterTheDriveGoesNotReady) {
  for (Machine machine : {Machine{6, kFail}, Machine{2, kIgnore}}) {
    CriticalRun run(machine);
    run.pc.SetDrive('A', DriveState::Ready);
    run.pc.MakeFile("A:\\F", SimFile{Bytes("abc"), {}, false, false});
    uint16_t handle = static_cast<uint16_t>(run.pc.Open("A:\\F", platform::kAccessRead).value);
    // The drive fails only after the open has succeeded, so the error belongs to the read.
    run.pc.SetDrive('A', DriveState::NotReady);
    uint8_t buffer[3];
    DosResult read = run.pc.Read(handle, buffer, 3);
    // Under version 2 the ignored error looks just like the end of the file: no error and zero
    // bytes.
    EXPECT_EQ(read.error, machine.major >= 3 ? 83 : 0);
    EXPECT_EQ(read.value, 0u);
  }
}

TEST(DosCriticalTest, TheHandlerAtTheMomentOfTheErrorAnswers) {
  SimPc pc;
  pc.SetDrive('A', DriveState::NotReady);
  RecordingHandler trap(kFail);
  platform::Vector dos_own = pc.GetVector(platform::vectors::kCriticalError);
  pc.SetVector(platform::vectors::kCriticalError, &trap);
  EXPECT_EQ(pc.Open("A:\\VOV.EXE", platform::kAccessRead).error, 83);
  pc.SetVector(platform::vectors::kCriticalError, dos_own);
  // The result is the same, but now DOS's own handler gives it: the trap stays at one call, and
  // the single prompt comes from this open.
  EXPECT_EQ(pc.Open("A:\\VOV.EXE", platform::kAccessRead).error, 83);
  EXPECT_EQ(trap.calls.size(), 1u);
  EXPECT_EQ(pc.Prompts(), 1);
}

}  // namespace
}  // namespace dovoze::sim
