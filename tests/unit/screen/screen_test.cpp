/*
 * Drives Screen against a simulated PC and checks what ends up in the text cells, the cursor,
 * standard output, the tones and the interrupt vectors. The fixture pairs one SimPc with one
 * Screen built on it, and its Start helper has to run before the drawing and keyboard calls. Tests
 * that vary the screen height, the starting cell or the video memory build their own pair instead.
 * The last test leaves Screen aside and checks the conversion between one-based positions and BIOS
 * cursor words.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/sim_pc.h"

namespace dovoze {
namespace {

// Gathers the characters of one row from column from to column to, both included and counted from
// 1; attributes are ignored. A to of 255 would never end the loop, because the uint8_t counter
// wraps to 0.
std::string RowText(const sim::SimPc& pc, uint8_t row, uint8_t from, uint8_t to) {
  std::string text;
  for (uint8_t column = from; column <= to; ++column) text += static_cast<char>(pc.CellAt(row, column).ch);
  return text;
}

class ScreenTest : public ::testing::Test {
 protected:
  // The row count and the fill attribute must be set before Screen::Start, which takes its normal
  // attribute from the cell under the cursor.
  void Start(uint8_t rows = 25, uint8_t attr = 0x07) {
    pc.SetScreenRows(rows);
    pc.SetStart(1, 1, attr);
    screen.Start();
  }
  sim::SimPc pc;
  // Declared after pc because it is built from it; members are also destroyed in reverse order, so
  // pc outlives it.
  Screen screen{pc};
};

TEST_F(ScreenTest, StartTakesTheAttributeUnderTheCursorWithoutBlink) {
  // 0x9E is 0x1E with the blink bit 0x80 set, so dropping that bit leaves 0x1E.
  Start(25, 0x9E);
  EXPECT_EQ(screen.TextAttr(), 0x1E);
  screen.SetTextAttr(0x4F);
  // Goes back to the attribute found at the start, not to a fixed 0x07.
  screen.NormalAttribute();
  EXPECT_EQ(screen.TextAttr(), 0x1E);
}

TEST(ScreenStart, TakesTheAttributeOfTheCellUnderTheCursorWhereverItStands) {
  struct Case {
    uint8_t column, row;
  };
  for (const Case& c : {Case{1, 1}, Case{80, 1}, Case{1, 25}, Case{80, 25}, Case{40, 12}}) {
    sim::SimPc pc;
    pc.SetStart(c.column, c.row, 0x07);
    // Only the cell under the cursor differs, so reading any other cell would give 0x07. The index
    // counts from zero, 80 cells to a row: column 40 of row 12 is 11 * 80 + 39 = 919.
    pc.TextBuffer(platform::kColorSegment)[(c.row - 1) * 80 + c.column - 1].attr = 0xAE;  // blinking
    Screen screen(pc);
    screen.Start();
    EXPECT_EQ(screen.TextAttr(), 0x2E) << int(c.column) << "," << int(c.row);
  }
}

// Video memory goes on past the screen's cells, as on a real adapter: a cell written beyond
// the last one lands there instead of faulting.
class RoomyVideoPc : public sim::SimPc {
 public:
  static constexpr std::size_t kCells = 25 * 80;
  // The base class's own buffer is dropped, and every segment is answered with the roomy memory.
  platform::Cell* DoTextBuffer(uint16_t segment) override {
    SimPc::DoTextBuffer(segment);
    return memory.data();
  }
  // The member initializer has already sized memory when this body runs. The second half then gets
  // a marker that none of the test's writes produce.
  RoomyVideoPc() { std::fill(memory.begin() + kCells, memory.end(), kUntouched); }
  static constexpr platform::Cell kUntouched{'#', 0x4F};
  std::vector<platform::Cell> memory = std::vector<platform::Cell>(2 * kCells);
};

TEST(ScreenBuffer, NothingIsWrittenPastTheLastCellOfTheScreen) {
  RoomyVideoPc pc;
  Screen screen(pc);
  screen.Start();
  // Column 79 of row 25 is index 1998, so x and y fill the last two cells and z would land on
  // index 2000, the first marked one.
  screen.WriteAt("xyz", 25, 79, 0x0E);
  // This frame leaves the screen on two sides at once, with its right edge at column 90 and its
  // bottom at row 27.
  screen.DrawFrame(70, 24, 90, 27, 0x03, 0x0B, "T");
  screen.ClearScreen();
  EXPECT_EQ(pc.memory[RoomyVideoPc::kCells - 1], (platform::Cell{' ', 0x07}));
  for (std::size_t i = RoomyVideoPc::kCells; i < pc.memory.size(); ++i)
    ASSERT_EQ(pc.memory[i], RoomyVideoPc::kUntouched) << "cell " << i;
}

TEST_F(ScreenTest, FrameHasDoubleHorizontalAndSingleVerticalLinesAndACentredTitle) {
  Start();
  // The frame is ten columns wide, which leaves eight between the corners. The two title letters
  // get (8 - 2) / 2 = 3 line characters on each side and so stand in columns 7 and 8.
  screen.DrawFrame(3, 2, 12, 5, 0x03, 0x0B, "AB");
  EXPECT_EQ(RowText(pc, 2, 3, 12), "\xD5\xCD\xCD\xCD" "AB" "\xCD\xCD\xCD\xB8");
  EXPECT_EQ(RowText(pc, 3, 3, 12), "\xB3        \xB3");
  EXPECT_EQ(RowText(pc, 5, 3, 12), "\xD4\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBE");
  // The title has its own attribute, the sixth argument; the lines around it keep the fifth.
  EXPECT_EQ(pc.CellAt(2, 7).attr, 0x0B);
  EXPECT_EQ(pc.CellAt(2, 6).attr, 0x03);
  EXPECT_EQ(pc.CellAt(3, 12).attr, 0x03);
  // The inside is left as it was.
  EXPECT_EQ(pc.CellAt(3, 4).attr, 0x07);
}

TEST_F(ScreenTest, FrameTitleIsCutToTheWidthLessTwo) {
  Start();
  // Six columns less two corners leave room for four of the nine letters, and no line character
  // remains beside them.
  screen.DrawFrame(1, 1, 6, 3, 0x03, 0x0B, "LONGTITLE");
  EXPECT_EQ(RowText(pc, 1, 1, 6), "\xD5LONG\xB8");
}

TEST_F(ScreenTest, WriteAtRunsIntoTheNextRowAndNeverPastTheBuffer) {
  Start();
  // WriteAt puts text straight into the cells, so the cursor must be where it was afterwards.
  uint16_t before = pc.CursorPosition();
  screen.WriteAt("abcd", 1, 79, 0x0E);
  EXPECT_EQ(RowText(pc, 1, 79, 80), "ab");
  EXPECT_EQ(RowText(pc, 2, 1, 2), "cd");
  EXPECT_EQ(pc.CellAt(2, 2).attr, 0x0E);
  EXPECT_EQ(pc.CursorPosition(), before);
  screen.WriteAt("xyz", 25, 79, 0x0E);  // the last cell is the last one written
  EXPECT_EQ(RowText(pc, 25, 79, 80), "xy");
}

TEST_F(ScreenTest, StandardOutputObeysLineEndsBackspaceAndScrolls) {
  Start(25, 0x1E);
  screen.ClearScreen();
  // On the last row the line feed cannot move down and has to scroll.
  screen.PlaceCursor(1, 25);
  // The backspace steps back onto b and c replaces it, which gives "ac". The line end then scrolls
  // that row up to 24, and X starts the fresh row 25.
  screen.WriteStdout("ab\bc\r\nX");
  EXPECT_EQ(RowText(pc, 24, 1, 2), "ac");
  EXPECT_EQ(RowText(pc, 25, 1, 2), "X ");
  EXPECT_EQ(pc.CellAt(25, 1).attr, 0x1E);
  EXPECT_EQ(pc.Cursor(), (platform::ScreenPosition{2, 25}));
  // The output record keeps the raw bytes, including the b that is no longer on the screen.
  EXPECT_EQ(std::string(pc.Stdout().begin(), pc.Stdout().end()), "ab\bc\r\nX");
}

TEST_F(ScreenTest, StandardOutputBackspaceStopsAtTheWindowsFirstColumn) {
  struct Case {
    uint8_t column;
    const char* bytes;
    uint8_t cursor_column;
    char at_column_1;
  };
  // In the third case both backspaces stay in column 1, so X lands there and the cursor ends in
  // column 2. In the fourth the first backspace moves from 2 to 1 and the second has no effect.
  const Case cases[] = {
      {3, "\b", 2, ' '},
      {1, "\b", 1, ' '},
      {1, "\b\bX", 2, 'X'},
      {2, "\b\bY", 2, 'Y'},
  };
  Start();
  for (const Case& c : cases) {
    screen.ClearScreen();
    screen.PlaceCursor(c.column, 10);
    screen.WriteStdout(c.bytes);
    EXPECT_EQ(pc.Cursor(), (platform::ScreenPosition{c.cursor_column, 10})) << int(c.column) << " " << c.bytes;
    EXPECT_EQ(pc.CellAt(10, 1).ch, c.at_column_1) << int(c.column) << " " << c.bytes;
  }
}

TEST_F(ScreenTest, BreakPendingEndsTheNextWriteWithCaretCAndExitCode255) {
  Start();
  pc.QueueBreak();
  // Queued behind the break so that the end of the test can show it being thrown away.
  pc.QueueKey(0x1E61);
  EXPECT_EQ(screen.WaitForKey(), 0);  // Ctrl-Break's key code
  EXPECT_TRUE(screen.BreakPending());
  screen.PlaceCursor(1, 23);
  try {
    // The pending break does not suppress the text: the whole line goes out first, then ^C and a
    // line end, and only then does the program end.
    screen.WriteStdout("line\r\n");
    FAIL() << "the write should have ended the program";
  } catch (const platform::ProgramEnded& ended) {
    EXPECT_EQ(ended.exit_code, 255);
  }
  EXPECT_EQ(std::string(pc.Stdout().begin(), pc.Stdout().end()), "line\r\n^C\r\n");
  // The text filled row 23 and its line end moved to 24; the line end after ^C reaches row 25, so
  // nothing scrolls.
  EXPECT_EQ(RowText(pc, 24, 1, 2), "^C");
  EXPECT_FALSE(pc.KeyWaiting());  // the keyboard buffer was emptied
}

TEST_F(ScreenTest, BreakWhileTrapBreakIsOffClearsThePendingBreak) {
  Start();
  pc.QueueBreak();
  pc.QueueBreak();
  screen.WaitForKey();
  ASSERT_TRUE(screen.BreakPending());
  // With TrapBreak at zero, the second press clears the flag that the first one set.
  screen.TrapBreak = 0;
  screen.WaitForKey();
  EXPECT_FALSE(screen.BreakPending());
}

TEST_F(ScreenTest, CursorShapesFollowTheCharacterHeight) {
  struct Case {
    uint8_t rows;
    uint16_t underline, half, block;
  };
  for (const Case& c : {Case{25, 0x0607, 0x0507, 0x0007}, Case{50, 0x0507, 0x0307, 0x0007}}) {
    sim::SimPc machine;
    machine.SetScreenRows(c.rows);
    Screen s(machine);
    s.Start();
    s.UnderlineCursor();
    EXPECT_EQ(machine.Shape(), c.underline) << int(c.rows);
    s.HalfBlockCursor();
    EXPECT_EQ(machine.Shape(), c.half) << int(c.rows);
    s.BlockCursor();
    EXPECT_EQ(machine.Shape(), c.block) << int(c.rows);
    s.HideCursor();
    // Bit 0x20 in the first-line byte tells the BIOS to show no cursor.
    EXPECT_EQ(machine.Shape(), 0x2000);
  }
}

TEST_F(ScreenTest, RestoreCursorPutsBackShapeAndPosition) {
  Start();
  screen.PlaceCursor(7, 3);
  platform::ScreenPosition position;
  uint16_t shape = 0;
  screen.SaveCursor(position, shape);
  EXPECT_EQ(position, (platform::ScreenPosition{.column = 7, .row = 3}));
  // Shape and position are both changed, so each has to be restored for the checks to pass.
  screen.HideCursor();
  screen.PlaceCursor(1, 1);
  screen.RestoreCursor(position, shape);
  EXPECT_EQ(pc.Cursor(), (platform::ScreenPosition{7, 3}));
  EXPECT_EQ(pc.Shape(), shape);
}

TEST_F(ScreenTest, MoveCursorOutsideTheWindowIsIgnored) {
  Start();
  screen.PlaceCursor(5, 5);
  // Each of these two moves has one coordinate just past the edge. The whole move is dropped; the
  // coordinate is not clipped to 80 or 25.
  screen.MoveCursor(81, 1);
  screen.MoveCursor(1, 26);
  EXPECT_EQ(pc.Cursor(), (platform::ScreenPosition{5, 5}));
  screen.MoveCursor(1, 23);
  EXPECT_EQ(pc.Cursor(), (platform::ScreenPosition{1, 23}));
}

TEST_F(ScreenTest, TonesAtEighteenHertzOrLessAreNotSounded) {
  Start();
  // The PC's timer runs at about 1193180 Hz with a 16-bit divisor. For 18 Hz that would be about
  // 66288, more than 65535, while 19 Hz still fits.
  screen.StartTone(18);
  screen.StopTone();
  screen.StartTone(1500);
  screen.DelayMs(300);
  screen.StopTone();
  ASSERT_EQ(pc.Tones().size(), 1u);
  // The pitch passes through a whole-number timer divisor, so it can come back slightly off.
  EXPECT_NEAR(pc.Tones()[0].hertz, 1500u, 1u);
  EXPECT_EQ(pc.Tones()[0].milliseconds, 300u);
}

TEST_F(ScreenTest, TheCtrlBreakVectorIsPutBackAtTheEnd) {
  platform::Vector before = pc.GetVector(platform::vectors::kCtrlBreak);
  Start();
  EXPECT_NE(pc.GetVector(platform::vectors::kCtrlBreak), before);
  // Halt leaves by an exception, so the simulator is still there for the vector to be compared
  // after the program's end.
  EXPECT_THROW(pc.Halt(0), platform::ProgramEnded);
  EXPECT_EQ(pc.GetVector(platform::vectors::kCtrlBreak), before);
}

}  // namespace
}  // namespace dovoze

namespace dovoze {
namespace {

TEST(ScreenPosition, IsTheBiosWordCountedFromOne) {
  struct Case {
    platform::ScreenPosition position;
    uint16_t bios;
  };
  // The high byte is the row less one and the low byte the column less one: column 11, row 6 gives
  // 5 and 10, hence 0x050A.
  for (const Case& c : {Case{{1, 1}, 0x0000}, Case{{11, 6}, 0x050A}, Case{{80, 25}, 0x184F}, Case{{1, 50}, 0x3100}}) {
    EXPECT_EQ(c.position.Bios(), c.bios) << int(c.position.column) << "," << int(c.position.row);
    EXPECT_EQ(platform::ScreenPosition::FromBios(c.bios), c.position) << c.bios;
  }
  // The counter is wider than the word, since a uint16_t could never exceed 0xFFFF and the loop
  // would not end. Words that match no real cell must survive the round trip too.
  for (uint32_t word = 0; word <= 0xFFFF; ++word) {
    ASSERT_EQ(platform::ScreenPosition::FromBios(static_cast<uint16_t>(word)).Bios(), word) << "every word comes back";
  }
}

}  // namespace
}  // namespace dovoze
