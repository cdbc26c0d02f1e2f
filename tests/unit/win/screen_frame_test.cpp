// The text buffer in console terms: cells, the runs that changed, the cursor's size.
#include "platform/win/screen_frame.h"

#include <gtest/gtest.h>

namespace dovoze::win {
namespace {

constexpr int kColumns = 80;

std::vector<platform::Cell> Blank(int rows) { return std::vector<platform::Cell>(rows * kColumns); }

TEST(ConsoleCells, TakeTheGlyphOfCodePage437AndThePcAttributeAsItIs) {
  // A cell is a character and an attribute. The attribute passes through with its top bit, as 0x8F
  // shows, while character 0 becomes a space.
  EXPECT_EQ(ConsoleCellOf({0xB0, 0x03}), (ConsoleCell{u'\u2591', 0x03}));
  EXPECT_EQ(ConsoleCellOf({0xCD, 0x1E}), (ConsoleCell{u'\u2550', 0x1E}));
  EXPECT_EQ(ConsoleCellOf({'A', 0x8F}), (ConsoleCell{u'A', 0x8F}));
  EXPECT_EQ(ConsoleCellOf({0x00, 0x07}), (ConsoleCell{u' ', 0x07}));
}

TEST(ChangedRuns, AreEveryRowWholeWhenNothingIsKnownYet) {
  // An empty last frame stands for an unknown screen, so even blank cells are reported, one run of
  // 80 for each row.
  std::vector<CellRun> runs = ChangedRuns({}, Blank(25), kColumns);
  ASSERT_EQ(runs.size(), 25u);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(runs[row], (CellRun{row, 0, kColumns}));
}

TEST(ChangedRuns, AreOnlyTheCellsThatDiffer) {
  std::vector<platform::Cell> last = Blank(25);
  std::vector<platform::Cell> now = last;
  EXPECT_TRUE(ChangedRuns(last, now, kColumns).empty());

  // A run is row, first column and length. Columns 49 and 50 touch and make one run of 2; column
  // 79 stands apart after unchanged cells and gets its own.
  now[5 * kColumns + 49] = {'H', 0x07};         // a character
  now[5 * kColumns + 50] = {'I', 0x07};
  now[5 * kColumns + 79] = {' ', 0x0F};         // an attribute alone, at the row's end
  now[22 * kColumns + 0] = {'D', 0x07};         // another row
  EXPECT_EQ(ChangedRuns(last, now, kColumns),
            (std::vector<CellRun>{{5, 49, 2}, {5, 79, 1}, {22, 0, 1}}));
}

// The shape has the first scan line in its high byte and the last in its low byte; the result is
// visibility and a size in percent.
struct CursorCase {
  const char* name;
  uint16_t shape;
  int rows;
  ConsoleCursor cursor;
};

// The same shape depends on the row count: 0x0507 is 50 percent on 25 rows but 25 percent on 50. A
// hidden cursor still carries a size, because Win32 accepts only sizes from 1 to 100.
const CursorCase kCursorCases[] = {
    {"Underline", 0x0607, 25, {true, 25}},
    {"HalfBlockForInsert", 0x0507, 25, {true, 50}},
    {"FullBlock", 0x0007, 25, {true, 100}},
    {"HiddenByBit13", 0x2000, 25, {false, 25}},
    {"HiddenByLinesOutOfOrder", 0x0706, 25, {false, 25}},
    {"UnderlineOnFiftyRows", 0x0507, 50, {true, 25}},
    {"HalfBlockOnFiftyRows", 0x0307, 50, {true, 50}},
    {"MonochromeUnderline", 0x0B0C, 25, {true, 25}},
};

class CursorSize : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorSize, FollowsTheShape) {
  EXPECT_EQ(ConsoleCursorOf(GetParam().shape, GetParam().rows), GetParam().cursor);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CursorSize, ::testing::ValuesIn(kCursorCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dovoze::win
