// Shortest forms counted (ESC [ is two bytes):
//   cursor: ESC [ r ; c H with 1s left out (ESC [ H, ESC [ r H, ESC [ ; c H); along the row
//   CR, BS, ESC [ n C, ESC [ n D, ESC [ c G; along the column ESC [ n A, ESC [ n B, ESC [ r d;
//   to the start of the next row a line feed, which reaches the terminal as CR LF; after the
//   last column of a row the next row's first cell for nothing, as autowrap gives it; to the
//   right, writing the unchanged cells in between again when the colours in force fit them.
//   A count of 1 is left out.
//   colour: ESC [ f m, ESC [ b m or ESC [ f ; b m with only what changes; f is 30-37, 90-97 or
//   39, b is 40-47, 100-107 or 49; a blank needs only its background.
//   erase: ESC [ 2 J, with the colour of the background it leaves, as one alternative to
//   painting every changed cell.
//   cursor shown or hidden ESC [ ? 25 h / l; its shape ESC [ n SP q (ESC [ SP q for the
//   terminal's own blinking block); a bell one byte; the colours given back ESC [ m.
#include "bench/screen_cost.h"

#include <algorithm>
#include <array>
#include <string>

namespace dovoze::bench {
namespace {

std::size_t Digits(int n) { return std::to_string(n).size(); }

std::size_t Utf8Bytes(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::size_t CountBytes(int n) { return n > 1 ? Digits(n) : 0; }

// ESC [ and the final byte.
constexpr std::size_t kControl = 3;

std::size_t ForegroundBytes(int colour) { return colour == kDefaultColour || colour < 16 ? 2 : 0; }
std::size_t BackgroundBytes(int colour) { return colour != kDefaultColour && colour >= 8 ? 3 : 2; }

bool IsBlank(char32_t c) { return c == U' ' || c == 0; }

struct Painter {
  const Shot& after;
  TerminalState state;
  bool wrap_pending = false;
  FrameCost cost;

  void Paint(const Shot& base) {
    int last_row = -1, last_column = -1;
    for (int row = 0; row < after.rows; ++row) {
      for (int column = 0; column < after.columns; ++column) {
        const Look& want = after.At(row, column);
        if (base.At(row, column) == want) continue;
        ++cost.changed_cells;
        if (!(last_row == row && last_column == column - 1)) ++cost.runs;
        last_row = row;
        last_column = column;
        MoveTo(row, column);
        Colour(want.fg, want.bg);
        cost.bytes += Utf8Bytes(want.ch);
        wrap_pending = column + 1 == after.columns;
        state.column = std::min(column + 1, after.columns - 1);
      }
    }
  }

  void MoveTo(int row, int column) {
    if (state.row == row && state.column == column && !wrap_pending) return;
    bool wraps = wrap_pending && row == state.row + 1 && column == 0;
    cost.bytes += wraps ? 0 : std::min(MoveBytes(state.row, state.column, row, column), RewriteBytes(row, column));
    wrap_pending = false;
    state.row = row;
    state.column = column;
  }

  // Writing the unchanged cells up to column again, when the colours in force fit them all.
  std::size_t RewriteBytes(int row, int column) const {
    constexpr std::size_t kNever = 1 << 20;
    if (row != state.row || state.column < 0 || column <= state.column || wrap_pending) return kNever;
    std::size_t bytes = 0;
    for (int c = state.column; c < column; ++c) {
      const Look& look = after.At(row, c);
      bool fits = look.bg == state.bg && (look.fg == kAnyColour || look.fg == state.fg) && !look.styled;
      if (!fits) return kNever;
      bytes += Utf8Bytes(look.ch);
    }
    return bytes;
  }

  void Colour(int fg, int bg) {
    cost.bytes += ColourBytes(state.fg, state.bg, fg, bg);
    if (fg != kAnyColour) state.fg = fg;
    state.bg = bg;
  }
};

// The background that most blanks of the screen have.
int CommonBlankBackground(const Shot& shot) {
  std::array<int, 18> counts{};
  for (const Look& look : shot.cells) {
    if (IsBlank(look.ch) && !look.styled) ++counts[static_cast<std::size_t>(look.bg + 2)];
  }
  return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin()) - 2;
}

}  // namespace

Shot TakeShot(const e2e::TerminalScreen& screen) {
  Shot shot;
  shot.rows = screen.Rows();
  shot.columns = screen.Columns();
  shot.cells.reserve(static_cast<std::size_t>(shot.rows * shot.columns));
  for (int row = 1; row <= shot.rows; ++row) {
    for (int column = 1; column <= shot.columns; ++column) {
      Look look;
      look.ch = screen.Char(row, column);
      int attr = screen.Attr(row, column);
      look.fg = attr == e2e::kNotPcColour ? kDefaultColour : attr & 0x0F;
      look.bg = attr == e2e::kNotPcColour ? kDefaultColour : attr >> 4;
      look.styled = screen.HasTextStyle(row, column);
      if (IsBlank(look.ch) && !look.styled) look = {U' ', kAnyColour, look.bg, false};
      shot.cells.push_back(look);
    }
  }
  e2e::CursorPosition cursor = screen.Cursor();
  shot.cursor_row = cursor.row - 1;
  shot.cursor_column = cursor.column - 1;
  shot.cursor_visible = screen.Properties().cursor_visible;
  shot.cursor_shape = screen.Properties().cursor_shape;
  shot.cursor_blink = screen.Properties().cursor_blink;
  shot.bells = screen.Bells();
  shot.pen_default = screen.PenIsDefault();
  return shot;
}

std::size_t MoveBytes(int from_row, int from_column, int to_row, int to_column) {
  if (from_row == to_row && from_column == to_column) return 0;
  std::size_t best = kControl + (to_row > 0 ? Digits(to_row + 1) : 0) + (to_column > 0 ? 1 + Digits(to_column + 1) : 0);
  if (from_row < 0 || from_column < 0) return best;
  if (from_row == to_row) {
    int by = to_column - from_column;
    if (to_column == 0 || by == -1) best = 1;  // CR, BS
    best = std::min(best, kControl + CountBytes(std::abs(by)));
    best = std::min(best, kControl + (to_column > 0 ? Digits(to_column + 1) : 0));
  } else if (from_column == to_column) {
    best = std::min(best, kControl + CountBytes(std::abs(to_row - from_row)));
    best = std::min(best, kControl + (to_row > 0 ? Digits(to_row + 1) : 0));
  }
  if (to_row == from_row + 1 && to_column == 0) best = std::min<std::size_t>(best, 2);
  return best;
}

std::size_t ColourBytes(int from_fg, int from_bg, int to_fg, int to_bg) {
  bool fg = to_fg != kAnyColour && to_fg != from_fg;
  bool bg = to_bg != from_bg;
  if (!fg && !bg) return 0;
  return kControl + (fg ? ForegroundBytes(to_fg) : 0) + (bg ? BackgroundBytes(to_bg) : 0) + (fg && bg ? 1 : 0);
}

FrameCost MinimumBytes(const Shot& before, const Shot& after, TerminalState& state) {
  Painter painted{after, state, false, {}};
  painted.Paint(before);

  // Or: erase in the commonest background first, then paint what differs from that.
  Shot erased = after;
  const int background = CommonBlankBackground(after);
  std::fill(erased.cells.begin(), erased.cells.end(), Look{U' ', kAnyColour, background, false});
  Painter erasing{after, state, false, {}};
  erasing.Colour(kAnyColour, background);
  erasing.cost.bytes += 4;
  erasing.Paint(erased);

  Painter& best = erasing.cost.bytes < painted.cost.bytes ? erasing : painted;
  if (after.cursor_visible) best.MoveTo(after.cursor_row, after.cursor_column);
  FrameCost cost = best.cost;
  state = best.state;
  if (before.cursor_visible != after.cursor_visible) cost.bytes += 6;
  if (before.cursor_shape != after.cursor_shape || before.cursor_blink != after.cursor_blink) {
    const bool terminal_own = after.cursor_shape == VTERM_PROP_CURSORSHAPE_BLOCK && after.cursor_blink;
    cost.bytes += terminal_own ? 4 : 5;
  }
  cost.bytes += static_cast<std::size_t>(std::max(after.bells - before.bells, 0));
  if (after.pen_default && !before.pen_default) {
    cost.bytes += 3;
    state.fg = state.bg = kDefaultColour;
  }
  return cost;
}

}  // namespace dovoze::bench
