// The escape sequences sent to the terminal:
//   ESC [ ? 7 l          autowrap off, so a cell in the last column never wraps or scrolls
//   ESC [ H              cursor to the top left corner
//   ESC [ 2 J            erase the screen in the current background (first frame, resize)
//   ESC [ <r> ; <c> H    cursor to row r, column c (from 1); ESC [ <r> H for column 1
//   ESC [ <n> C          cursor n columns right (ESC [ C for one)
//   ESC [ <n> D          cursor n columns left (ESC [ D for one)
//   CR                   cursor to column 1 of its row
//   BS                   cursor one column left (never from column 1)
//   ESC [ 0 ; <f> ; <b> m  attributes reset, then foreground and background colour
//   ESC [ <f> m, ESC [ <b> m, ESC [ <f> ; <b> m   only the colours that change
//        f: 30-37 (PC colours 0-7), 90-97 (8-15); b: 40-47 (0-7), 100-107 (8-15)
//   ESC [ 22 ; <f> m     from a bright to a normal foreground: intensity off first, since a
//        terminal that shows 90-97 as bold keeps the bold through 30-37
//   ESC [ ? 25 l / ESC [ ? 25 h   cursor hidden / shown
//   ESC [ 1 SP q, ESC [ 3 SP q, ESC [ 5 SP q   cursor style: block, underline, bar (blinking)
//   ESC [ ? 6 c, ESC [ ? 2 c, ESC [ ? 4 c      the same on the Linux console, as its cursor
//        size: full, underline, lower half
// Where the terminal draws its cursor in its own default colour (which may be the black of the
// cells), the cell under a shown cursor is painted with its colours swapped, by the same SGR.
// What the terminal gets back at the end is the host's business, not the renderer's; it asks
// only whether a style was set.
#include "platform/host/renderer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/host/ascii_glyphs.h"

namespace dovoze::host {
namespace {

// The ANSI colour of the same name as each PC colour 0-7 (PC 1 blue is ANSI 4, ...).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// A gap of unchanged cells this short is written over rather than jumped.
constexpr int kMaxRewrite = 4;

bool IsBlankGlyph(uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

// What a cell looks like: a blank shows only its background.
platform::Cell Look(platform::Cell cell) {
  if (IsBlankGlyph(cell.ch)) return {' ', static_cast<uint8_t>(cell.attr & 0xF0)};
  return cell;
}

int Foreground(int attr) { return attr & 0x0F; }
int Background(int attr) { return (attr >> 4) & 0x0F; }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendForeground(std::string& out, int colour) {
  AppendNumber(out, (colour < 8 ? 30 : 90) + kAnsiOfPc[colour & 7]);
}

void AppendBackground(std::string& out, int colour) {
  AppendNumber(out, (colour < 8 ? 40 : 100) + kAnsiOfPc[colour & 7]);
}

std::string CursorTo(int row, int column) {
  if (row == 0 && column == 0) return "\x1B[H";
  std::string move = "\x1B[";
  AppendNumber(move, row + 1);
  if (column != 0) {
    move += ';';
    AppendNumber(move, column + 1);
  }
  move += 'H';
  return move;
}

std::string CursorBy(int columns) {
  std::string count = columns == 1 || columns == -1 ? "" : std::to_string(std::abs(columns));
  return "\x1B[" + count + (columns > 0 ? "C" : "D");
}

const char* StyleSequence(CursorStyle style, CursorShapes shapes) {
  bool console = shapes == CursorShapes::ConsoleSize;
  switch (style) {
    case CursorStyle::Underline: return console ? "\x1B[?2c" : "\x1B[3 q";
    case CursorStyle::Bar: return console ? "\x1B[?4c" : "\x1B[5 q";
    case CursorStyle::Block: return console ? "\x1B[?6c" : "\x1B[1 q";
    case CursorStyle::Hidden: break;
  }
  return "";
}

// A cell with its foreground and background swapped.
platform::Cell Swapped(platform::Cell cell) {
  return {cell.ch, static_cast<uint8_t>(cell.attr << 4 | cell.attr >> 4)};
}

// Matches no look (a look's blank is a space), so that every cell is painted over it.
constexpr platform::Cell kUnknownCell = {0x00, 0x00};

}  // namespace

CursorStyle StyleOfShape(uint16_t shape, int rows) {
  int first = shape >> 8;
  int last = shape & 0xFF;
  if ((first & 0x20) != 0 || (first & 0x1F) > (last & 0x1F)) return CursorStyle::Hidden;
  first &= 0x1F;
  last &= 0x1F;
  if (first == 0) return CursorStyle::Block;
  int thin = rows > 25 ? 3 : 2;
  return last - first + 1 <= thin ? CursorStyle::Underline : CursorStyle::Bar;
}

Renderer::Renderer(Options options, int terminal_rows, int terminal_columns) : options_(options) {
  Resize(terminal_rows, terminal_columns);
}

void Renderer::Resize(int terminal_rows, int terminal_columns) {
  rows_ = std::max(terminal_rows, 1);
  columns_ = std::max(terminal_columns, 1);
  shown_.assign(static_cast<std::size_t>(rows_) * columns_, platform::Cell{});
  painted_ = false;
  cursor_row_ = cursor_column_ = kUnknown;
}

void Renderer::Forget() {
  painted_ = false;
  cursor_row_ = cursor_column_ = kUnknown;
  cursor_visible_ = cursor_style_ = kUnknown;
}

void Renderer::Frame(const ScreenView& view, std::string& out) {
  if (!painted_) Clear(view, out);
  if (view.cursor == CursorStyle::Hidden) ShowCursor(false, out);
  int rows = std::min(view.rows, rows_);
  int columns = std::min(view.columns, columns_);
  const bool lit = options_.lit_cursor_cell && view.cursor != CursorStyle::Hidden;
  const std::pair<int, int> cursor = CursorCell(view);
  for (int row = 0; row < rows; ++row) {
    // Held in locals: to the compiler, each byte appended to out might have changed the view,
    // and every cell would reload it.
    const platform::Cell* cells = view.cells + static_cast<std::ptrdiff_t>(row) * view.columns;
    const platform::Cell* shown = &Shown(row, 0);
    for (int column = 0; column < columns; ++column) {
      platform::Cell cell = cells[column];
      if (lit && std::pair(row, column) == cursor) cell = Swapped(cell);
      platform::Cell look = Look(cell);
      if (shown[column] != look) Paint(row, column, look, out);
    }
  }
  PlaceCursor(view, out);
}

// The terminal's contents are unknown: erase it once in the background most blanks have, so
// that only the other cells need painting.
void Renderer::Clear(const ScreenView& view, std::string& out) {
  std::array<int, 16> blanks{};
  int rows = std::min(view.rows, rows_);
  int columns = std::min(view.columns, columns_);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      platform::Cell cell = view.cells[row * view.columns + column];
      if (IsBlankGlyph(cell.ch)) ++blanks[Background(cell.attr)];
    }
  }
  int background = static_cast<int>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
  out += "\x1B[?7l";
  attribute_ = kUnknown;
  SetAttribute({'x', static_cast<uint8_t>(background << 4 | 0x07)}, out);
  out += "\x1B[H\x1B[2J";
  // A terminal that erases to its own default background shows none of ours there.
  platform::Cell erased = options_.erase_fills_background ? platform::Cell{' ', static_cast<uint8_t>(background << 4)}
                                                          : kUnknownCell;
  shown_.assign(shown_.size(), erased);
  cursor_row_ = cursor_column_ = 0;
  painted_ = true;
}

void Renderer::Paint(int row, int column, platform::Cell look, std::string& out) {
  MoveTo(row, column, out);
  SetAttribute(look, out);
  AppendGlyph(look.ch, out);
  Shown(row, column) = look;
  // Past the last column the terminal's cursor is not to be trusted.
  cursor_column_ = column + 1 < columns_ ? column + 1 : kUnknown;
}

// The shortest of: an absolute move, a move along the row, a carriage return, a backspace for
// one column back, or writing the few unchanged cells in between again when they need no
// colour change.
void Renderer::MoveTo(int row, int column, std::string& out) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  std::string best = CursorTo(row, column);
  if (cursor_row_ == row && cursor_column_ != kUnknown) {
    std::string along = column == 0                    ? std::string("\r")
                        : column == cursor_column_ - 1 ? std::string("\b")
                                                       : CursorBy(column - cursor_column_);
    if (along.size() < best.size()) best = along;
    int gap = column - cursor_column_;
    if (gap > 0 && gap <= kMaxRewrite) {
      std::string rewrite;
      bool fits = true;
      for (int c = cursor_column_; c < column && fits; ++c) {
        platform::Cell cell = Shown(row, c);
        fits = IsBlankGlyph(cell.ch) ? Background(cell.attr) == Background(attribute_)
                                     : cell.attr == attribute_;
        AppendGlyph(cell.ch, rewrite);
      }
      if (fits && rewrite.size() < best.size()) best = rewrite;
    }
  }
  out += best;
  cursor_row_ = row;
  cursor_column_ = column;
}

// Sends only the colours that change; a blank keeps whatever foreground is current.
void Renderer::SetAttribute(platform::Cell look, std::string& out) {
  int want = look.attr;
  if (attribute_ != kUnknown && IsBlankGlyph(look.ch)) want = (attribute_ & 0x0F) | (want & 0xF0);
  if (want == attribute_) return;
  out += "\x1B[";
  if (attribute_ == kUnknown) {
    out += "0;";
    AppendForeground(out, Foreground(want));
    out += ";";
    AppendBackground(out, Background(want));
  } else {
    bool foreground = Foreground(want) != Foreground(attribute_);
    bool background = Background(want) != Background(attribute_);
    if (foreground && Foreground(attribute_) >= 8 && Foreground(want) < 8) out += "22;";
    if (foreground) AppendForeground(out, Foreground(want));
    if (foreground && background) out += ";";
    if (background) AppendBackground(out, Background(want));
  }
  out += "m";
  attribute_ = want;
}

// A shown cursor goes where the program's is (clamped to what the terminal shows), so that
// whatever comes after the program starts there. A hidden one is not moved: nobody sees where
// it stands, and the next frame that shows it places it.
void Renderer::PlaceCursor(const ScreenView& view, std::string& out) {
  if (view.cursor == CursorStyle::Hidden) return;
  const auto [row, column] = CursorCell(view);
  MoveTo(row, column, out);
  if (cursor_style_ != static_cast<int>(view.cursor)) {
    out += StyleSequence(view.cursor, options_.cursor_shapes);
    cursor_style_ = static_cast<int>(view.cursor);
    cursor_styled_ = true;
  }
  ShowCursor(true, out);
}

std::pair<int, int> Renderer::CursorCell(const ScreenView& view) const {
  return {std::clamp(view.cursor_row, 0, std::min(view.rows, rows_) - 1),
          std::clamp(view.cursor_column, 0, std::min(view.columns, columns_) - 1)};
}

void Renderer::ShowCursor(bool visible, std::string& out) {
  if (cursor_visible_ == static_cast<int>(visible)) return;
  out += visible ? "\x1B[?25h" : "\x1B[?25l";
  cursor_visible_ = visible;
}

void Renderer::AppendGlyph(uint8_t code, std::string& out) const {
  if (IsBlankGlyph(code)) {
    out += ' ';
  } else if (options_.utf8) {
    platform::AppendUtf8(out, platform::Cp437ToUnicode(code));
  } else {
    out += AsciiStandIn(code);
  }
}

}  // namespace dovoze::host
