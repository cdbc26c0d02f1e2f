/*
 * Checks the rest of the simulated machine: video memory and cursor, defaults, program end,
 * interrupt vectors, heap, standard output and mouse. Each test builds its own SimPc, changes its
 * settings and compares what the machine then reports. Halt leaves by throwing ProgramEnded, so
 * the tests that use it catch the exception and go on to look at the state that the run left.
 */
#include <gtest/gtest.h>

#include "sim_test_support.h"

namespace dovoze::sim {
namespace {

using test::RecordingHandler;
namespace vectors = platform::vectors;

TEST(MachineTest, StartFillsTheScreenAndPlacesTheCursor) {
  SimPc pc;
  pc.SetScreenRows(43);
  pc.SetStart(11, 6, 0x1E);
  EXPECT_EQ(pc.Video().rows, 43);
  // The cursor word counts from zero, row in the high byte, so row 6 and column 11 become 5 and
  // 10.
  EXPECT_EQ(pc.CursorPosition(), 5 * 256 + 10);
  EXPECT_EQ(pc.Cursor(), (platform::ScreenPosition{11, 6}));
  platform::Cell* buffer = pc.TextBuffer(platform::kColorSegment);
  ASSERT_NE(buffer, nullptr);
  // Only the colour adapter's segment has a buffer here; the monochrome one gives null.
  EXPECT_EQ(pc.TextBuffer(platform::kMonoSegment), nullptr);
  EXPECT_EQ(buffer[0], (platform::Cell{' ', 0x1E}));
  EXPECT_EQ(buffer[43 * 80 - 1], (platform::Cell{' ', 0x1E}));
  // Writes through the pointer to show that it is the live screen: index 2 * 80 + 4 is column 5 of
  // row 3.
  buffer[2 * 80 + 4].ch = 'X';
  EXPECT_EQ(pc.CellAt(3, 5).ch, 'X');
}

TEST(MachineTest, DefaultStart) {
  SimPc pc;
  EXPECT_EQ(pc.CursorPosition(), 0);
  EXPECT_EQ(pc.CursorShape(), 0x0607);
  EXPECT_EQ(pc.CellAt(25, 80), (platform::Cell{' ', 0x07}));
  EXPECT_EQ(pc.DosVersion().major, 6);
  EXPECT_EQ(pc.DosVersion().minor, 22);
  EXPECT_EQ(pc.Today().year, 2026);
  EXPECT_EQ(pc.Today().month, 12);
  EXPECT_EQ(pc.Today().day, 21);
}

TEST(MachineTest, EndRecordsTheExitCodeAfterTheTerminationSteps) {
  SimPc pc;
  std::vector<int> order;
  pc.AddTerminationStep([&] { order.push_back(1); });
  pc.AddTerminationStep([&] { order.push_back(2); });
  EXPECT_FALSE(pc.ExitCode().has_value());
  try {
    pc.Halt(255);
  } catch (const platform::ProgramEnded& ended) {
    EXPECT_EQ(ended.exit_code, 255);
  }
  // The step added last runs first, so later set-up is undone before what it was built on.
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(pc.ExitCode(), 255);
}

TEST(MachineTest, VectorsRestoredComparesTheEndWithTheStart) {
  struct Case {
    uint8_t vector;
    bool put_back;
  };
  for (Case c : {Case{vectors::kCtrlBreak, true}, Case{vectors::kCtrlBreak, false},
                 Case{vectors::kDosCtrlC, false}, Case{vectors::kCriticalError, false},
                 Case{vectors::kCriticalError, true}}) {
    SimPc pc;
    RecordingHandler mine;
    platform::Vector saved = pc.GetVector(c.vector);
    ASSERT_NE(saved, nullptr);
    pc.SetVector(c.vector, &mine);
    if (c.put_back) pc.SetVector(c.vector, saved);
    EXPECT_THROW(pc.Halt(0), platform::ProgramEnded);
    // Changes the vector once the run is over. In the cases that did not put it back, an answer
    // based on the present vector would wrongly be true.
    pc.SetVector(c.vector, saved);  // after the end: not what the run left
    EXPECT_EQ(pc.VectorsRestored(), c.put_back) << int(c.vector);
  }
}

TEST(MachineTest, HeapBlocksAreCountedAndAFaultedHeapHasNoRoom) {
  SimPc pc;
  void* first = pc.Allocate(4096);
  void* second = pc.Allocate(4096);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(pc.OutstandingBlocks(), 2u);
  pc.Release(first, 4096);
  EXPECT_EQ(pc.OutstandingBlocks(), 1u);
  // The second block is still held; the fault is about new requests, which now get null.
  pc.FaultHeap();
  EXPECT_EQ(pc.Allocate(4096), nullptr);
}

TEST(MachineTest, StandardOutputKeepsEveryByteInOrder) {
  SimPc pc;
  // The bell code is kept like any other byte.
  std::vector<uint8_t> first = test::Bytes("ab\x07");
  std::vector<uint8_t> second = test::Bytes("\r\n");
  pc.StandardOutput(first);
  pc.StandardOutput(second);
  EXPECT_EQ(pc.Stdout(), test::Bytes("ab\x07\r\n"));
}

TEST(MachineTest, MouseAnswersOnlyWhenPresent) {
  // A new machine has no mouse until SetMouse adds one.
  SimPc without;
  EXPECT_FALSE(without.MouseReset());
  SimPc with;
  with.SetMouse(true);
  EXPECT_TRUE(with.MouseReset());
  with.MouseShow();
  EXPECT_TRUE(with.MouseShown());
  with.MouseHide();
  EXPECT_FALSE(with.MouseShown());
}

}  // namespace
}  // namespace dovoze::sim
