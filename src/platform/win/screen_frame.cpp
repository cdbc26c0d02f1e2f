/*
 * Pure calculations between PC text screens and console terms: glyphs, the stretches of cells to
 * redraw, and the cursor's size.
 */
#include "platform/win/screen_frame.h"

#include "platform/cp437.h"

namespace dovoze::win {

ConsoleCell ConsoleCellOf(platform::Cell cell) {
  return {static_cast<char16_t>(platform::Cp437ToUnicode(cell.ch)), cell.attr};
}

std::vector<CellRun> ChangedRuns(const std::vector<platform::Cell>& last,
                             const std::vector<platform::Cell>& now, int columns) {
  std::vector<CellRun> runs;
  // A different cell count makes the old frame incomparable, so every cell counts as changed and
  // last is never indexed.
  const bool whole = last.size() != now.size();
  const int rows = static_cast<int>(now.size()) / columns;
  for (int row = 0; row < rows; ++row) {
    const std::size_t base = static_cast<std::size_t>(row) * columns;
    auto changed = [&](int column) { return whole || !(last[base + column] == now[base + column]); };
    for (int column = 0; column < columns;) {
      if (!changed(column)) {
        ++column;
        continue;
      }
      // The end is exclusive and stops at the row's edge: changes in columns 2, 3 and 5 give runs
      // (2, count 2) and (5, count 1).
      int end = column + 1;
      while (end < columns && changed(end)) ++end;
      runs.push_back({row, column, end - column});
      column = end;
    }
  }
  return runs;
}

ConsoleCursor ConsoleCursorOf(uint16_t shape, int rows) {
  const int first = shape >> 8;
  const int last = shape & 0xFF;
  // Tested first, since 2000h also has a first line of 0 and would otherwise show as a full block.
  if ((first & 0x20) != 0 || (first & 0x1F) > (last & 0x1F)) return {false, 25};
  if ((first & 0x1F) == 0) return {true, 100};
  // 0607h spans two lines, 25 %; 0507h spans three, 50 % at 25 rows but 25 % at 50.
  const int thin = rows > 25 ? 3 : 2;
  return {true, (last & 0x1F) - (first & 0x1F) + 1 <= thin ? 25 : 50};
}

}  // namespace dovoze::win
