/*
 * Runs a program's output through libvterm and answers questions about the resulting screen. Feed
 * drives the parser, which calls OnSetTermProp and OnBell on the way; these update the properties
 * and counters of the object registered as user. Cells, cursor and pen are not cached but read
 * from libvterm's screen and state layers on demand, so they reflect all that was fed so far.
 * Positions count from 1 at the interface and from 0 in libvterm, and the conversion happens in
 * CellAt and Cursor.
 */
#include "e2e/terminal_screen.h"

#include <array>
#include <cstdio>

#include "platform/cp437.h"

namespace dovoze::e2e {
namespace {

// ANSI colour order: black red green yellow blue magenta cyan white.
constexpr std::array<int, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The default flag is tested first because libvterm keeps it beside the colour type: a default
// colour can also be an indexed or RGB one.
int PcColour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return kNotPcColour;
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return kNotPcColour;
  return PcColourOfAnsi(colour.indexed.idx);
}

// Tells apart the cases that PcColour folds into kNotPcColour. The index stays in ANSI order, so
// blue reads idx4, not 1.
std::string DescribeColour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return "default";
  if (VTERM_COLOR_IS_INDEXED(&colour)) return "idx" + std::to_string(colour.indexed.idx);
  char rgb[16];
  std::snprintf(rgb, sizeof rgb, "#%02x%02x%02x", colour.rgb.red, colour.rgb.green, colour.rgb.blue);
  return rgb;
}

}  // namespace

// The low three bits go through the table and the bright bit is kept: ANSI 12 has low bits 4,
// which become 1, and with 8 added gives PC 9.
int PcColourOfAnsi(int ansi) { return kPcOfAnsi[ansi & 7] | (ansi & 8); }

TerminalScreen::TerminalScreen(int rows, int columns)
    : rows_(rows), columns_(columns), vterm_(vterm_new(rows, columns)) {
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  state_ = vterm_obtain_state(vterm_);
  // A program that switches to the alternate screen loses its drawing when it switches back.
  vterm_screen_enable_altscreen(screen_, 1);
  callbacks_.settermprop = &TerminalScreen::OnSetTermProp;
  callbacks_.bell = &TerminalScreen::OnBell;
  // libvterm keeps the pointer to callbacks_, not a copy, so the struct must live as long as
  // vterm_. Registering before the reset lets the reset's reports reach properties_.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_reset(screen_, 1);
  initial_properties_ = properties_;  // what the reset reported is the terminal's own state
}

// The screen and state layers belong to vterm_ and are freed with it.
TerminalScreen::~TerminalScreen() { vterm_free(vterm_); }

void TerminalScreen::Resize(int rows, int columns) {
  vterm_set_size(vterm_, rows, columns);
  vterm_screen_flush_damage(screen_);
  // Char, Text and Dump bound their reads by these, so they must follow the emulator's size.
  rows_ = rows;
  columns_ = columns;
}

void TerminalScreen::Feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void TerminalScreen::SetResponder(Responder responder, void* user) {
  // The responder is called from inside Feed while a query is being parsed, so user must stay
  // valid as long as bytes are fed.
  vterm_output_set_callback(vterm_, responder, user);
}

VTermScreenCell TerminalScreen::CellAt(int row, int column) const {
  // Zeroed first, so that a position libvterm rejects gives an empty cell instead of indeterminate
  // values.
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

// NUL marks a position off the screen, a space an empty cell. Combining characters after the first
// code point are left out.
char32_t TerminalScreen::Char(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return U'\0';
  char32_t c = CellAt(row, column).chars[0];
  return c == 0 ? U' ' : c;
}

// Stops at the right edge, so the result can be shorter than asked: on 80 columns, 10 cells from
// column 78 give three characters.
std::string TerminalScreen::Text(int row, int column, int count) const {
  std::string text;
  for (int c = column; c < column + count && c <= columns_; ++c) platform::AppendUtf8(text, Char(row, c));
  return text;
}

std::string TerminalScreen::Row(int row) const { return Text(row, 1, columns_); }

// ANSI yellow on blue, 3 on 4, becomes PC 6 on 1 and so 0x16. Reverse video does not swap the
// colours here; HasTextStyle reports it.
int TerminalScreen::Attr(int row, int column) const {
  VTermScreenCell cell = CellAt(row, column);
  int foreground = PcColour(cell.fg, true);
  int background = PcColour(cell.bg, false);
  if (foreground == kNotPcColour || background == kNotPcColour) return kNotPcColour;
  return background << 4 | foreground;
}

// Each half is replaced on its own: with default_attr 0x1E, ANSI red on the default background
// gives 0x14.
int TerminalScreen::Attr(int row, int column, int default_attr) const {
  VTermScreenCell cell = CellAt(row, column);
  int foreground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? default_attr & 0x0F : PcColour(cell.fg, true);
  int background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? default_attr >> 4 : PcColour(cell.bg, false);
  if (foreground == kNotPcColour || background == kNotPcColour) return kNotPcColour;
  return background << 4 | foreground;
}

bool TerminalScreen::HasTextStyle(int row, int column) const {
  VTermScreenCellAttrs attrs = CellAt(row, column).attrs;
  return attrs.bold || attrs.underline || attrs.blink || attrs.reverse || attrs.italic || attrs.strike;
}

std::string TerminalScreen::Describe(int row, int column) const {
  VTermScreenCell cell = CellAt(row, column);
  std::string text = "(" + std::to_string(row) + "," + std::to_string(column) + ") '";
  platform::AppendUtf8(text, Char(row, column));
  text += "' fg=" + DescribeColour(cell.fg, true) + " bg=" + DescribeColour(cell.bg, false);
  if (HasTextStyle(row, column)) text += " styled";
  return text;
}

std::string TerminalScreen::Dump() const {
  std::string dump;
  for (int r = 1; r <= rows_; ++r) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", r);
    dump += number + Row(r) + "|\n";
  }
  return dump;
}

CursorPosition TerminalScreen::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(state_, &pos);
  return {pos.row + 1, pos.col + 1};
}

// Asks the state layer, since the pen concerns characters not yet drawn. The queries share one
// union, so each result must be read before the next query overwrites it.
bool TerminalScreen::PenIsDefault() const {
  VTermValue value{};
  auto flag = [&](VTermAttr attr) {
    vterm_state_get_penattr(state_, attr, &value);
    return value.boolean != 0;
  };
  auto number = [&](VTermAttr attr) {
    vterm_state_get_penattr(state_, attr, &value);
    return value.number;
  };
  if (flag(VTERM_ATTR_BOLD) || flag(VTERM_ATTR_ITALIC) || flag(VTERM_ATTR_BLINK) ||
      flag(VTERM_ATTR_REVERSE) || flag(VTERM_ATTR_STRIKE) || number(VTERM_ATTR_UNDERLINE) != 0) {
    return false;
  }
  vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &value);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color)) return false;
  vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &value);
  return VTERM_COLOR_IS_DEFAULT_BG(&value.color);
}

int TerminalScreen::OnSetTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<TerminalScreen*>(user);
  TerminalProperties& properties = self->properties_;
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      // Compared before the new value is stored, so only a change from hidden to shown counts;
      // showing a visible cursor again adds nothing.
      if (value->boolean && !properties.cursor_visible) self->cursor_shows_++;
      properties.cursor_visible = value->boolean;
      break;
    case VTERM_PROP_CURSORBLINK: properties.cursor_blink = value->boolean; break;
    case VTERM_PROP_CURSORSHAPE: properties.cursor_shape = value->number; break;
    case VTERM_PROP_ALTSCREEN: properties.alternate_screen = value->boolean; break;
    case VTERM_PROP_MOUSE: properties.mouse = value->number; break;
    case VTERM_PROP_REVERSE: properties.reverse_video = value->boolean; break;
    default: break;
  }
  return 1;
}

int TerminalScreen::OnBell(void* user) {
  static_cast<TerminalScreen*>(user)->bells_++;
  return 1;
}

}  // namespace dovoze::e2e
