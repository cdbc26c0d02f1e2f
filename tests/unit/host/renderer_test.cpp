// The renderer by its effect: its bytes go into a real terminal emulator, whose cells must then
// show the text buffer. Byte strings are pinned only where their size is the point.
#include "platform/host/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/ascii_glyphs.h"

namespace dovoze::host {
namespace {

using platform::Cell;

// PC colours keep blue in bit 0 and red in bit 2, ANSI colours the other way round, so each entry
// is its index with those two bits swapped: 1 becomes 4, 3 becomes 6, and 5 stays 5.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// Bit 3, the bright bit, means the same in both orders and is carried over: PC 14 is entry 6,
// which is 3, plus 8, giving 11. An attribute's foreground or background nibble goes in, and 0 to
// 15 comes out.
int AnsiIndex(int pc_colour) { return kAnsiOfPc[pc_colour & 7] + (pc_colour & 8); }

// A terminal emulator of the given size, fed bytes, read cell by cell.
class Emulator {
 public:
  Emulator(int rows, int columns) : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm takes plain function pointers, so these lambdas capture nothing and reach the
    // object through the user pointer. Returning 1 tells libvterm that the event was handled.
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      auto* self = static_cast<Emulator*>(user);
      if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean;
      if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
      return 1;
    };
    // Called for each line pushed off the top of the screen. The count is what lets a test prove
    // that painting the last cell did not scroll the terminal.
    callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* user) {
      ++static_cast<Emulator*>(user)->scrolled_;
      return 1;
    };
    // libvterm keeps both pointers rather than copying the callbacks, so an Emulator has to stay
    // at one address for as long as vt_ lives. The callbacks go in before the reset, so that
    // properties reported during it reach this object too.
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  // Frees the screen and the state along with the terminal, so screen_ is not released separately.
  ~Emulator() { vterm_free(vt_); }

  // The parser keeps its state between calls, so the colours, cursor and cells left by one frame
  // are what the next frame's bytes act on.
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Row and column count from 0 and must lie inside the emulator's size; ShowsBuffer clips its
  // loops to keep to that.
  VTermScreenCell CellAt(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }
  int scrolled() const { return scrolled_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  int rows_, columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  int scrolled_ = 0;
};

// These three codes show no glyph, so their foreground cannot be seen and the comparisons leave it
// out. The renderer is thus free to send a blank in whatever foreground is current.
bool IsBlank(uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

// A colour that is not a palette index, such as the terminal's default, gives -1. AnsiIndex never
// returns that, so a cell left in default colours counts as wrong even if it would look the same.
int IndexOf(const VTermColor& colour) { return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1; }

// Every cell the terminal shows holds the buffer's glyph in the buffer's colours (a blank only
// its background).
::testing::AssertionResult ShowsBuffer(const Emulator& emulator, const std::vector<Cell>& buffer,
                                       int buffer_rows, bool utf8 = true) {
  // Both loops stop at the smaller of terminal and buffer, so a small terminal is checked only for
  // what fits, and a wide one only in its first 80 columns.
  for (int row = 0; row < std::min(emulator.rows(), buffer_rows); ++row) {
    for (int column = 0; column < std::min(emulator.columns(), 80); ++column) {
      Cell want = buffer[row * 80 + column];
      VTermScreenCell got = emulator.CellAt(row, column);
      char32_t glyph = IsBlank(want.ch) ? U' '
                       : utf8           ? platform::Cp437ToUnicode(want.ch)
                                        : static_cast<char32_t>(AsciiStandIn(want.ch));
      // libvterm reports a cell that was erased and never written with a first character of 0,
      // which counts as a space here. That lets the renderer clear a blank instead of printing it.
      char32_t shown = got.chars[0] == 0 ? U' ' : got.chars[0];
      // Bold, reverse and underline must all be off: brightness has to come from colours 8 to 15
      // and not from bold, and swapped colours have to be sent as colours.
      bool same = shown == glyph && IndexOf(got.bg) == AnsiIndex(want.attr >> 4) &&
                  (IsBlank(want.ch) || IndexOf(got.fg) == AnsiIndex(want.attr & 0x0F)) &&
                  !got.attrs.bold && !got.attrs.reverse && !got.attrs.underline;
      if (!same) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << column << ": want " << std::hex << int(want.ch) << "/"
               << int(want.attr) << ", shows U+" << uint32_t(shown) << " fg " << IndexOf(got.fg) << " bg "
               << IndexOf(got.bg);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A deterministic source of cells, so that a failure repeats.
class Cells {
 public:
  // The multiplication wraps modulo 2^32, which is well defined for unsigned values. The low 8
  // bits are dropped because in such a generator they repeat after short periods, which would show
  // in the remainders the tests take.
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  // Braces evaluate from left to right, so the character is drawn before the attribute with every
  // compiler. As arguments of an ordinary function call the order would be open, and the sequence
  // could differ.
  Cell Any() { return {static_cast<uint8_t>(Next()), static_cast<uint8_t>(Next())}; }

 private:
  // A fixed seed: each new Cells object starts the same sequence again.
  uint32_t state_ = 12345;
};

// Something like the header screen: a frame, a title, shading, on a cleared screen.
std::vector<Cell> HeaderLikeScreen(int rows) {
  std::vector<Cell> buffer(rows * 80, Cell{' ', 0x07});
  // Writes one cell per byte and does not stop at the row's end, so text that is too long would
  // run into the next row, or past the buffer on the last one.
  auto put = [&](int row, int column, std::string_view text, uint8_t attr) {
    for (char c : text) buffer[row * 80 + column++] = {static_cast<uint8_t>(c), attr};
  };
  // One corner, 78 line characters and one corner make exactly the 80 columns of a row.
  put(0, 0, "\xD5" + std::string(78, '\xCD') + "\xB8", 0x03);
  put(1, 0, "\xB3", 0x03);
  put(1, 79, "\xB3", 0x03);
  put(1, 2, "\xB0\xB1\xB2 DOVOZE 8.01 \xB2\xB1\xB0", 0x0B);
  // A hex escape runs on for as long as hex digits follow. The t after \x82 is not one, so it ends
  // the escape; a letter from a to f there would be swallowed by it.
  put(2, 0, "\xB3  Installation of VOV.EXE \x82t\x82", 0x0F);
  put(2, 79, "\xB3", 0x03);
  put(3, 0, "\xD4" + std::string(78, '\xCD') + "\xBE", 0x03);
  // Needs a buffer of at least 23 rows; the tests ask for 25 or 40.
  put(22, 0, "VOV.EXE not found on DOS path", 0x07);
  return buffer;
}

// The view gets a pointer to the buffer's cells, so the buffer must still exist, at the same size,
// when the view is used. The defaults put an underline cursor at the start of row 23.
ScreenView ViewOf(const std::vector<Cell>& buffer, int rows, int cursor_row = 23, int cursor_column = 0,
                  CursorStyle style = CursorStyle::Underline) {
  return {buffer.data(), rows, 80, cursor_row, cursor_column, style};
}

// Returns the bytes of this one frame. The renderer remembers what earlier frames sent, so an
// emulator has to be fed every frame that changes something, in order, to stay in step with it.
std::string Frame(Renderer& renderer, const ScreenView& view) {
  std::string out;
  renderer.Frame(view, out);
  return out;
}

TEST(Renderer, FirstFrameClearsAnUnknownTerminalAndShowsTheBuffer) {
  Emulator emulator(25, 80);
  // Leaves bold, reversed and underlined text and a red background on the screen, so a first frame
  // that assumed an empty terminal would leave some of it visible.
  emulator.Feed("\x1B[1;7;4mleft over by the shell\r\n\x1B[41mand more\x1B[0m");
  std::vector<Cell> buffer = HeaderLikeScreen(25);
  Renderer renderer({}, 25, 80);
  std::string bytes = Frame(renderer, ViewOf(buffer, 25));
  emulator.Feed(bytes);
  EXPECT_TRUE(ShowsBuffer(emulator, buffer, 25));
  EXPECT_EQ(emulator.Cursor().row, 23);
  EXPECT_EQ(emulator.Cursor().col, 0);
  EXPECT_EQ(emulator.scrolled(), 0);
  // Only the non-blank cells are painted: far less than a full screen of cells.
  EXPECT_LT(bytes.size(), 800u) << bytes.size();
}

TEST(Renderer, FramesOfRandomChangesKeepTheTerminalEqualToTheBuffer) {
  Emulator emulator(25, 80);
  std::vector<Cell> buffer(25 * 80);
  Cells cells;
  for (Cell& cell : buffer) cell = cells.Any();
  Renderer renderer({}, 25, 80);
  emulator.Feed(Frame(renderer, ViewOf(buffer, 25)));
  ASSERT_TRUE(ShowsBuffer(emulator, buffer, 25));
  for (int frame = 0; frame < 40; ++frame) {
    // From 0 to 59 changes; a cell may be picked more than once, and a frame may change nothing
    // but the cursor.
    int changes = static_cast<int>(cells.Next() % 60);
    for (int i = 0; i < changes; ++i) {
      Cell& cell = buffer[cells.Next() % buffer.size()];
      // Runs of the same colour, blanks in other foregrounds, and any cell at all.
      switch (cells.Next() % 3) {
        // Only the character changes and the attribute stays, so the cell still matches the colour
        // of neighbours that had it.
        case 0: cell.ch = static_cast<uint8_t>(cells.Next()); break;
        case 1:
          cell = {static_cast<uint8_t>(cells.Next() % 2 ? 0x20 : 0x00), static_cast<uint8_t>(cells.Next())};
          break;
        default: cell = cells.Any(); break;
      }
    }
    // The cursor may land in any cell, the last column and the last row included.
    int row = static_cast<int>(cells.Next() % 25), column = static_cast<int>(cells.Next() % 80);
    emulator.Feed(Frame(renderer, ViewOf(buffer, 25, row, column)));
    // Stops at the first bad frame, because each later one builds on what the terminal shows now
    // and would only repeat the failure.
    ASSERT_TRUE(ShowsBuffer(emulator, buffer, 25)) << "frame " << frame;
    ASSERT_EQ(emulator.Cursor().row, row);
    ASSERT_EQ(emulator.Cursor().col, column);
  }
  EXPECT_EQ(emulator.scrolled(), 0);
}

TEST(Renderer, AFrameAfterOneChangedCellSendsOnlyAFewBytes) {
  std::vector<Cell> buffer = HeaderLikeScreen(25);
  Renderer renderer({}, 25, 80);
  Emulator emulator(25, 80);
  emulator.Feed(Frame(renderer, ViewOf(buffer, 25)));
  // With buffer and cursor unchanged there is nothing to send, not even a colour reset or a cursor
  // move.
  EXPECT_EQ(Frame(renderer, ViewOf(buffer, 25)), "");
  buffer[10 * 80 + 40] = {'x', 0x0E};
  std::string bytes = Frame(renderer, ViewOf(buffer, 25));
  emulator.Feed(bytes);
  EXPECT_TRUE(ShowsBuffer(emulator, buffer, 25));
  // Room for a move, a colour, the letter and the move back to row 23. Written as ESC[11;41H,
  // ESC[93m, x and ESC[24;1H, these take 8, 5, 1 and 7 bytes, 21 in all.
  EXPECT_LE(bytes.size(), 24u) << bytes.size();
}

TEST(Renderer, TypingOneCharacterAtTheCursorSendsItAndNoMove) {
  std::vector<Cell> buffer = HeaderLikeScreen(25);
  Renderer renderer({}, 25, 80);
  // The bytes are dropped on purpose: no emulator is needed, only the renderer's record that the
  // screen is painted and the cursor is at row 5, column 10.
  Frame(renderer, ViewOf(buffer, 25, 5, 10));
  buffer[5 * 80 + 10] = {'a', 0x07};
  std::string bytes = Frame(renderer, ViewOf(buffer, 25, 5, 11));
  // Printing the letter itself carries the cursor from column 10 to 11. No colour is needed
  // either, since 0x07 is also the attribute of the last text on the screen, in row 22.
  EXPECT_EQ(bytes, "a");
}

// The bytes as a terminal that shows bright foregrounds as bold takes them: 90-97 turn bold
// on and then set the colour, and only 0 and 22 turn it off again.
std::string AsBrightMeansBold(const std::string& bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Finds the first character after ESC[ that is not part of the parameters; it is the final
    // letter of a colour sequence. Elsewhere, and in a sequence that breaks off, the result is
    // npos.
    std::size_t end = bytes.compare(i, 2, "\x1B[") == 0 ? bytes.find_first_not_of("0123456789;", i + 2)
                                                        : std::string::npos;
    // Only sequences ending in m are rewritten. Everything else, cursor moves included, is copied
    // byte by byte.
    if (end == std::string::npos || bytes[end] != 'm') {
      out += bytes[i++];
      continue;
    }
    std::string parameters = bytes.substr(i + 2, end - i - 2), rewritten;
    // The test is <= so that an empty parameter list still gets one turn. With 0;93;44 the turns
    // yield 0, then 1;33, then 44, and from ends one past the length.
    for (std::size_t from = 0; from <= parameters.size();) {
      std::size_t to = std::min(parameters.find(';', from), parameters.size());
      std::string p = parameters.substr(from, to - from);
      if (!rewritten.empty()) rewritten += ';';
      // An empty parameter means 0, and stoi would throw on an empty string.
      int n = p.empty() ? 0 : std::stoi(p);
      // 90 to 97 become bold plus 30 to 37, so 93 turns into 1;33. Bright backgrounds, 100 to 107,
      // pass unchanged, as bold does not affect them.
      rewritten += n >= 90 && n <= 97 ? "1;" + std::to_string(n - 60) : p;
      from = to + 1;
    }
    out += "\x1B[" + rewritten + "m";
    i = end + 1;
  }
  return out;
}

// Every character shows bold exactly where its foreground is bright, in the colour's base.
::testing::AssertionResult BoldOnlyWhereBright(const Emulator& emulator, const std::vector<Cell>& buffer) {
  for (int row = 0; row < emulator.rows(); ++row) {
    for (int column = 0; column < 80; ++column) {
      Cell want = buffer[row * 80 + column];
      if (IsBlank(want.ch)) continue;
      VTermScreenCell got = emulator.CellAt(row, column);
      bool bright = (want.attr & 0x08) != 0;
      // The foreground is compared with the base colour, 0 to 7, since the rewritten bytes carry
      // brightness as bold alone. PC 14 must show as bold with index 3.
      if (got.attrs.bold != bright || IndexOf(got.fg) != AnsiIndex(want.attr & 0x07)) {
        return ::testing::AssertionFailure() << "row " << row << " column " << column << ": attribute "
                                             << std::hex << int(want.attr) << ", shows bold " << got.attrs.bold
                                             << " fg " << std::dec << IndexOf(got.fg);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Renderer, ABrightForegroundFollowedByANormalOneIsNotBoldWhereBrightMeansBold) {
  // A bright title, then normal text on the same row and the next: the header's pattern.
  std::vector<Cell> buffer = HeaderLikeScreen(25);
  Renderer renderer({}, 25, 80);
  Emulator emulator(25, 80);
  // The emulator gets the rewritten bytes. A renderer that went from 93 to 37 without a 0 or 22
  // between them would leave bold on, and the normal text after the title would fail.
  emulator.Feed(AsBrightMeansBold(Frame(renderer, ViewOf(buffer, 25))));
  ASSERT_TRUE(BoldOnlyWhereBright(emulator, buffer));
  // Then frames of random colours, each changing from whatever the last one left.
  Cells cells;
  for (int frame = 0; frame < 40; ++frame) {
    for (int i = 0; i < 30; ++i) {
      // Letters only, so no changed cell is a blank that BoldOnlyWhereBright would skip.
      buffer[cells.Next() % buffer.size()] = {static_cast<uint8_t>('A' + cells.Next() % 26),
                                              static_cast<uint8_t>(cells.Next())};
    }
    emulator.Feed(AsBrightMeansBold(Frame(renderer, ViewOf(buffer, 25))));
    ASSERT_TRUE(BoldOnlyWhereBright(emulator, buffer)) << "frame " << frame;
  }
}

TEST(Renderer, ColoursFollowThePcNumbersOfTheSameName) {
  std::vector<Cell> buffer(25 * 80, Cell{' ', 0x07});
  // The cell's index is its attribute, so all 256 combinations fill rows 0 to 2 and the first 16
  // columns of row 3.
  for (int attr = 0; attr < 256; ++attr) buffer[attr] = {'#', static_cast<uint8_t>(attr)};
  Renderer renderer({}, 25, 80);
  Emulator emulator(25, 80);
  emulator.Feed(Frame(renderer, ViewOf(buffer, 25)));
  EXPECT_TRUE(ShowsBuffer(emulator, buffer, 25));
  // Finds the cell of an attribute again: 0x9F is 159, which is row 1, column 79.
  auto of = [&](int attr) { return emulator.CellAt(attr / 80, attr % 80); };
  // PC 1 blue, 3 cyan, 4 red, 6 brown are ANSI 4, 6, 1, 3.
  EXPECT_EQ(IndexOf(of(0x01).fg), 4);
  // The numbers are written out because ShowsBuffer relies on kAnsiOfPc, and an error in that
  // table could otherwise agree with the same error in the renderer.
  EXPECT_EQ(IndexOf(of(0x03).fg), 6);
  EXPECT_EQ(IndexOf(of(0x04).fg), 1);
  EXPECT_EQ(IndexOf(of(0x06).fg), 3);
  EXPECT_EQ(IndexOf(of(0x0E).fg), 11);  // yellow: bright brown
  EXPECT_EQ(IndexOf(of(0x10).bg), 4);   // blue background
  EXPECT_EQ(IndexOf(of(0x9F).bg), 12);  // light blue background
}

TEST(Renderer, EveryGlyphOfCodePage437) {
  std::vector<Cell> buffer(25 * 80, Cell{' ', 0x07});
  // Codes below 0x20 are included: in the text buffer they are glyphs, and sent raw, 0x0A or 0x1B
  // would act on the terminal instead of showing.
  for (int code = 0; code < 256; ++code) buffer[code] = {static_cast<uint8_t>(code), 0x1F};
  for (bool utf8 : {true, false}) {
    Renderer renderer({.utf8 = utf8}, 25, 80);
    Emulator emulator(25, 80);
    emulator.Feed(Frame(renderer, ViewOf(buffer, 25)));
    EXPECT_TRUE(ShowsBuffer(emulator, buffer, 25, utf8)) << utf8;
  }
}

TEST(Renderer, AsciiStandInsArePlainAscii) {
  for (int code = 0; code < 256; ++code) {
    char c = AsciiStandIn(static_cast<uint8_t>(code));
    // The range also rejects a byte of 0x80 or more whether char is signed or not: signed it is
    // negative, unsigned it is above 0x7E.
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << code;
  }
  EXPECT_EQ(AsciiStandIn(0xC9), '+');  // a frame corner
  EXPECT_EQ(AsciiStandIn(0xCD), '=');  // a double line
  EXPECT_EQ(AsciiStandIn(0xB3), '|');
  EXPECT_EQ(AsciiStandIn(0x82), 'e');  // e acute
  EXPECT_EQ(AsciiStandIn(0xB0), '#');  // a shade
}

TEST(Renderer, ASmallerTerminalShowsWhatFitsAndNeverScrolls) {
  // One size is too small both ways, the others by a single column or a single row, where an error
  // of one would show.
  for (auto [rows, columns] : {std::pair{20, 60}, std::pair{25, 79}, std::pair{24, 80}}) {
    std::vector<Cell> buffer(25 * 80);
    Cells cells;
    // Every cell holds a letter, so none can be left to the erase, and the edges of the terminal
    // are really written.
    for (Cell& cell : buffer) cell = {static_cast<uint8_t>('A' + cells.Next() % 26), 0x1E};
    Emulator emulator(rows, columns);
    Renderer renderer({}, rows, columns);
    // The cursor asked for, row 24 and column 79, lies outside each of these terminals; it is
    // expected in their last cell instead.
    emulator.Feed(Frame(renderer, ViewOf(buffer, 25, 24, 79)));
    // Writing the last cell is what could scroll: the terminal then waits to wrap, and another
    // character would push the top line off. For 20x60 this is buffer index 19 * 80 + 59, still
    // counted with 80 columns per row.
    buffer[(rows - 1) * 80 + columns - 1] = {'!', 0x4F};  // the terminal's last cell
    emulator.Feed(Frame(renderer, ViewOf(buffer, 25, 24, 79)));
    EXPECT_TRUE(ShowsBuffer(emulator, buffer, 25)) << rows << "x" << columns;
    EXPECT_EQ(emulator.scrolled(), 0) << rows << "x" << columns;
    EXPECT_EQ(emulator.Cursor().row, rows - 1);
    EXPECT_EQ(emulator.Cursor().col, columns - 1);
  }
}

TEST(Renderer, ATallerTerminalShowsEveryRowOfTheBuffer) {
  std::vector<Cell> buffer = HeaderLikeScreen(40);
  // The last cell of the 40 rows, so a renderer that stopped at row 25 or one cell early would
  // fail.
  buffer[39 * 80 + 79] = {'Z', 0x0C};
  Emulator emulator(40, 100);
  Renderer renderer({}, 40, 100);
  emulator.Feed(Frame(renderer, ViewOf(buffer, 40)));
  EXPECT_TRUE(ShowsBuffer(emulator, buffer, 40));
}

TEST(Renderer, AfterAResizeTheNextFrameRepaintsEverything) {
  std::vector<Cell> buffer = HeaderLikeScreen(25);
  Emulator emulator(25, 80);
  Renderer renderer({}, 25, 80);
  emulator.Feed(Frame(renderer, ViewOf(buffer, 25)));
  // Changes the terminal without the renderer knowing. The buffer stays as it was, so without the
  // Resize below the next frame would be empty and this text would remain.
  emulator.Feed("\x1B[H\x1B[2Jreflowed by the terminal");
  // The size is the same as before: Resize must forget what was painted even when the numbers do
  // not change.
  renderer.Resize(25, 80);
  emulator.Feed(Frame(renderer, ViewOf(buffer, 25)));
  EXPECT_TRUE(ShowsBuffer(emulator, buffer, 25));
}

TEST(Renderer, CursorShownHiddenAndStyled) {
  std::vector<Cell> buffer = HeaderLikeScreen(25);
  Emulator emulator(25, 80);
  Renderer renderer({}, 25, 80);
  struct Step {
    CursorStyle style;
    bool visible;
    int shape;
  };
  // The shape of a hidden step is not compared, so its 0 has no meaning. Starting with Hidden
  // checks that even the first frame can hide the cursor.
  const Step steps[] = {
      {CursorStyle::Hidden, false, 0},
      {CursorStyle::Underline, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {CursorStyle::Bar, true, VTERM_PROP_CURSORSHAPE_BAR_LEFT},
      {CursorStyle::Hidden, false, 0},
      {CursorStyle::Block, true, VTERM_PROP_CURSORSHAPE_BLOCK},
  };
  for (Step step : steps) {
    emulator.Feed(Frame(renderer, ViewOf(buffer, 25, 7, 30, step.style)));
    EXPECT_EQ(emulator.cursor_visible(), step.visible);
    if (step.visible) {
      EXPECT_EQ(emulator.cursor_shape(), step.shape);
      EXPECT_EQ(emulator.Cursor().row, 7);
      EXPECT_EQ(emulator.Cursor().col, 30);
    }
  }
  // A hidden cursor is not moved: nobody sees it, and showing it again places it.
  EXPECT_EQ(Frame(renderer, ViewOf(buffer, 25, 3, 4, CursorStyle::Hidden)), "\x1B[?25l");
  // The hiding bytes were only compared, not fed, so the emulator still shows its cursor at row 7,
  // column 30, and this frame has to bring it to the new place.
  emulator.Feed(Frame(renderer, ViewOf(buffer, 25, 3, 4, CursorStyle::Block)));
  EXPECT_EQ(emulator.Cursor().row, 3);
  EXPECT_EQ(emulator.Cursor().col, 4);
}

// Where the terminal's cursor may vanish over a dark cell, the cell under a shown cursor has its
// colours swapped: on a glyph, over a blank, and back to the buffer's once the cursor moves on
// or hides. The cursor keeps its style.
TEST(Renderer, TheCellUnderTheCursorIsLitWhereAsked) {
  std::vector<Cell> buffer = HeaderLikeScreen(25);
  // White on black, so the swap is easy to see: foreground 15 and background 0 become 0 and 15.
  buffer[7 * 80 + 30] = {'C', 0x0F};
  buffer[7 * 80 + 31] = {' ', 0x0F};
  Emulator emulator(25, 80);
  Renderer renderer({.lit_cursor_cell = true}, 25, 80);
  struct Step {
    int column;
    CursorStyle style;
    int fg, bg;  // of the cell at row 7, column 30
  };
  // The cursor goes onto the C, over to the blank beside it, back to the C but hidden, and is then
  // shown there. Each step must undo the swap the one before made, or make it again.
  const Step steps[] = {
      {30, CursorStyle::Underline, AnsiIndex(0), AnsiIndex(15)},
      {31, CursorStyle::Bar, AnsiIndex(15), AnsiIndex(0)},
      {30, CursorStyle::Hidden, AnsiIndex(15), AnsiIndex(0)},
      {30, CursorStyle::Bar, AnsiIndex(0), AnsiIndex(15)},
  };
  for (Step step : steps) {
    emulator.Feed(Frame(renderer, ViewOf(buffer, 25, 7, step.column, step.style)));
    VTermScreenCell cell = emulator.CellAt(7, 30);
    EXPECT_EQ(cell.chars[0], U'C');
    EXPECT_EQ(IndexOf(cell.fg), step.fg) << step.column;
    EXPECT_EQ(IndexOf(cell.bg), step.bg) << step.column;
    if (step.column == 31) {
      EXPECT_EQ(IndexOf(emulator.CellAt(7, 31).bg), AnsiIndex(15)) << "a blank under the cursor";
    }
    if (step.style != CursorStyle::Hidden) {
      EXPECT_EQ(emulator.Cursor().col, step.column);
    }
  }
  EXPECT_EQ(emulator.cursor_shape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
  // ShowsBuffer compares with the buffer's own colours, so the cursor is hidden first; a lit cell
  // would count as wrong.
  emulator.Feed(Frame(renderer, ViewOf(buffer, 25, 7, 30, CursorStyle::Hidden)));
  EXPECT_TRUE(ShowsBuffer(emulator, buffer, 25));
}

// The Linux console shows a DECSCUSR's last letter; it takes its own cursor size instead, and
// only when the shape changes.
TEST(Renderer, TheConsoleGetsItsCursorSizeAndNoCursorStyle) {
  std::vector<Cell> buffer = HeaderLikeScreen(25);
  Renderer renderer({.cursor_shapes = CursorShapes::ConsoleSize}, 25, 80);
  // Takes the painting of the screen out of the way, so the frames below hold only what the cursor
  // needs.
  Frame(renderer, ViewOf(buffer, 25, 7, 30, CursorStyle::Hidden));
  struct Step {
    CursorStyle style;
    const char* size;
  };
  // Underline comes a second time after Block, so a renderer that sent each size only once would
  // fail.
  for (Step step : {Step{CursorStyle::Underline, "\x1B[?2c"}, Step{CursorStyle::Bar, "\x1B[?4c"},
                    Step{CursorStyle::Block, "\x1B[?6c"}, Step{CursorStyle::Underline, "\x1B[?2c"}}) {
    std::string bytes = Frame(renderer, ViewOf(buffer, 25, 7, 30, step.style));
    EXPECT_NE(bytes.find(step.size), std::string::npos) << static_cast<int>(step.style);
    // A space and q end a DECSCUSR sequence. The screen text does not change here, so those two
    // characters could come from nowhere else.
    EXPECT_EQ(bytes.find(" q"), std::string::npos) << static_cast<int>(step.style);
    EXPECT_EQ(Frame(renderer, ViewOf(buffer, 25, 7, 30, step.style)), "") << "sent again unchanged";
  }
}

// The bytes as a terminal without background colour erase takes them: its erase leaves the
// terminal's default background, whatever colour is current.
std::string AsWithoutBackgroundErase(std::string bytes) {
  const std::string erase = "\x1B[2J";
  // The replacement is 2 + 4 + 4 + 2 = 12 bytes long and contains the erase itself. Searching on
  // from behind it keeps the loop from finding that erase again and never ending.
  for (std::size_t at = bytes.find(erase); at != std::string::npos; at = bytes.find(erase, at + 12)) {
    // The literal is split after \x1B because the digits 7 and 8 would otherwise be read as part
    // of the hex escape.
    bytes.replace(at, erase.size(), "\x1B" "7\x1B[0m\x1B[2J\x1B" "8");  // pen saved, reset, restored
  }
  return bytes;
}

TEST(Renderer, WhereEraseKeepsTheDefaultBackgroundEveryCellIsPainted) {
  std::vector<Cell> buffer = HeaderLikeScreen(25);
  // Rows 5 to 9 hold blanks whose only visible part is their background, the very thing an erase
  // in the default colours gets wrong.
  for (int i = 5 * 80; i < 10 * 80; ++i) buffer[i] = {' ', 0x70};  // a band of light grey blanks
  {
    // A renderer with the default options trusts the erase to fill the background. It has to fail
    // here, or the passing check further down would prove nothing.
    Renderer relying({}, 25, 80);
    Emulator emulator(25, 80);
    emulator.Feed(AsWithoutBackgroundErase(Frame(relying, ViewOf(buffer, 25))));
    ASSERT_FALSE(ShowsBuffer(emulator, buffer, 25)) << "the fixture must show what erase leaves";
  }
  Renderer renderer({.erase_fills_background = false}, 25, 80);
  Emulator emulator(25, 80);
  emulator.Feed(AsWithoutBackgroundErase(Frame(renderer, ViewOf(buffer, 25))));
  EXPECT_TRUE(ShowsBuffer(emulator, buffer, 25));
  // After a resize the terminal's cells are unknown again.
  renderer.Resize(25, 80);
  // Wipes the emulator as well, so cells painted before the resize cannot make the check below
  // pass.
  emulator.Feed("\x1B[H\x1B[2J");
  emulator.Feed(AsWithoutBackgroundErase(Frame(renderer, ViewOf(buffer, 25))));
  EXPECT_TRUE(ShowsBuffer(emulator, buffer, 25));
  // Later frames send only what changes, as anywhere.
  buffer[12 * 80 + 3] = {'x', 0x0E};
  EXPECT_LE(Frame(renderer, ViewOf(buffer, 25)).size(), 24u);
}

TEST(Renderer, StyleOfShape) {
  struct Case {
    uint16_t shape;
    int rows;
    CursorStyle style;
  };
  // The row count decides together with the shape: 0x0507 is a bar at 25 rows and an underline at
  // 50. 0x2607 is 0x0607 with bit 0x2000 set and is hidden, as is 0x0706, whose high byte is
  // greater than its low byte.
  for (Case c : {Case{0x0607, 25, CursorStyle::Underline}, Case{0x0507, 25, CursorStyle::Bar},
                 Case{0x0007, 25, CursorStyle::Block}, Case{0x2000, 25, CursorStyle::Hidden},
                 Case{0x2607, 25, CursorStyle::Hidden}, Case{0x0706, 25, CursorStyle::Hidden},
                 Case{0x0507, 50, CursorStyle::Underline}, Case{0x0307, 50, CursorStyle::Bar},
                 Case{0x0007, 50, CursorStyle::Block}, Case{0x0B0C, 25, CursorStyle::Underline},
                 Case{0x090C, 25, CursorStyle::Bar}, Case{0x000C, 25, CursorStyle::Block}}) {
    EXPECT_EQ(StyleOfShape(c.shape, c.rows), c.style) << std::hex << c.shape << " " << std::dec << c.rows;
  }
}

}  // namespace
}  // namespace dovoze::host
