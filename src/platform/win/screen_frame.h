#pragma once
// The text buffer in console terms: PC cells as console cells, the runs that changed since the
// last frame, and the BIOS cursor shape as the console's cursor size.
#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace dovoze::win {

// A console cell: the UTF-16 glyph and the attribute, whose bits are the PC's own.
struct ConsoleCell {
  char16_t glyph = u' ';
  uint16_t attr = 0x07;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

ConsoleCell ConsoleCellOf(platform::Cell cell);

// Cells of one row, from column on, that differ from the last frame.
struct CellRun {
  int row = 0;
  int column = 0;
  int count = 0;
  friend bool operator==(const CellRun&, const CellRun&) = default;
};

// Every run of changed cells, row by row; all of them when there is no last frame (empty).
std::vector<CellRun> ChangedRuns(const std::vector<platform::Cell>& last,
                             const std::vector<platform::Cell>& now, int columns);

// The console's cursor: hidden, or the part of the cell it fills in percent.
struct ConsoleCursor {
  bool visible = true;
  int percent = 25;
  friend bool operator==(const ConsoleCursor&, const ConsoleCursor&) = default;
};

// Shape word first × 256 + last scan line, on a screen of rows text rows: from the cell's top
// line a full block (100 %); else the underline of two lines (three on the 8-line cells of a
// screen of more than 25 rows) as 25 %, and anything taller as a half cell (50 %). Bit 13, or a
// first line after the last, hides the cursor.
ConsoleCursor ConsoleCursorOf(uint16_t shape, int rows);

}  // namespace dovoze::win
