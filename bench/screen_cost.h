#pragma once
// The fewest bytes a terminal must receive to go from one screen to the next: the characters of
// the changed cells in UTF-8, a cursor move to each run of changed cells, a colour change
// wherever the colour must change, and what the cursor itself shows (its place, visibility and
// shape), the bells, and the colours given back at the end. Each move and colour change is
// counted in its shortest ECMA-48 form (see screen_cost.cpp).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "e2e/terminal_screen.h"

namespace dovoze::bench {

// A colour that does not matter (the foreground of a blank) or the terminal's default one.
inline constexpr int kAnyColour = -1;
inline constexpr int kDefaultColour = -2;

struct Look {
  char32_t ch = U' ';
  int fg = kDefaultColour;  // PC colours 0-15
  int bg = kDefaultColour;
  bool styled = false;
  friend bool operator==(const Look&, const Look&) = default;
};

struct Shot {
  int rows = 0;
  int columns = 0;
  std::vector<Look> cells;
  int cursor_row = 0;  // from 0
  int cursor_column = 0;
  bool cursor_visible = true;
  int cursor_shape = 0;
  bool cursor_blink = true;
  int bells = 0;
  bool pen_default = true;
  const Look& At(int row, int column) const { return cells[static_cast<std::size_t>(row * columns + column)]; }
};

Shot TakeShot(const e2e::TerminalScreen& screen);

// What the terminal's cursor and colours are known to be between frames, as a frame of the
// fewest bytes leaves them.
struct TerminalState {
  int row = -1;  // -1: unknown
  int column = -1;
  int fg = kAnyColour;  // kAnyColour: unknown
  int bg = kAnyColour;
};

struct FrameCost {
  std::size_t bytes = 0;
  int changed_cells = 0;
  int runs = 0;
};

// The fewest bytes from before to after; state goes from before's to after's.
FrameCost MinimumBytes(const Shot& before, const Shot& after, TerminalState& state);

// Lengths of the shortest sequences, for the counts above.
std::size_t MoveBytes(int from_row, int from_column, int to_row, int to_column);
std::size_t ColourBytes(int from_fg, int from_bg, int to_fg, int to_bg);

}  // namespace dovoze::bench
