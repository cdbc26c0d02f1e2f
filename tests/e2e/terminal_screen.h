#pragma once
// A terminal emulator (libvterm) fed with what the program under test writes, read back as
// cells in PC terms: rows and columns from 1, text attributes as PC attribute bytes.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include <vterm.h>

namespace dovoze::e2e {

struct CursorPosition {
  int row;     // from 1
  int column;  // from 1
  bool operator==(const CursorPosition&) const = default;
};

// For failure messages.
inline void PrintTo(const CursorPosition& position, std::ostream* out) {
  *out << "row " << position.row << " column " << position.column;
}

// The terminal properties that a program may change and must give back.
struct TerminalProperties {
  bool cursor_visible = true;
  bool cursor_blink = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool alternate_screen = false;
  int mouse = VTERM_PROP_MOUSE_NONE;
  bool reverse_video = false;
  bool operator==(const TerminalProperties&) const = default;
};

// A cell colour that is no ANSI colour 0 to 15 (the default colour, 256 colours, RGB).
inline constexpr int kNotPcColour = -1;

class TerminalScreen {
 public:
  TerminalScreen(int rows, int columns);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Everything the terminal receives. Answers to queries go to the responder.
  void Feed(std::string_view bytes);
  using Responder = void (*)(const char* bytes, std::size_t length, void* user);
  void SetResponder(Responder responder, void* user);

  // A new size, as a terminal window dragged smaller or larger; what fits stays.
  void Resize(int rows, int columns);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  // The whole row as UTF-8, one character per cell, an empty cell as a space.
  std::string Row(int row) const;
  // count cells from column on, as UTF-8.
  std::string Text(int row, int column, int count) const;
  char32_t Char(int row, int column) const;
  // The PC attribute (background << 4 | foreground), kNotPcColour when either colour is not
  // one of the 16 ANSI colours.
  int Attr(int row, int column) const;
  // The same, with the terminal's default colours read as those of default_attr (a console that
  // draws its normal attribute in the terminal's own colours).
  int Attr(int row, int column, int default_attr) const;
  // Bold, underline, blink, reverse: none of them belong to a PC attribute.
  bool HasTextStyle(int row, int column) const;
  // For failure messages: "'╒' fg=idx6 bg=idx0".
  std::string Describe(int row, int column) const;
  // Every row, for failure messages.
  std::string Dump() const;

  CursorPosition Cursor() const;
  const TerminalProperties& Properties() const { return properties_; }
  // As the terminal came up, before the program wrote anything.
  const TerminalProperties& InitialProperties() const { return initial_properties_; }
  // Whether the pen that the next character would get is the terminal's default one.
  bool PenIsDefault() const;
  int Bells() const { return bells_; }
  // How often the cursor went from hidden to shown: one more each time a field opens.
  int CursorShows() const { return cursor_shows_; }

 private:
  static int OnSetTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);
  VTermScreenCell CellAt(int row, int column) const;

  int rows_;
  int columns_;
  VTerm* vterm_;
  VTermScreen* screen_;
  VTermState* state_;
  VTermScreenCallbacks callbacks_{};
  TerminalProperties properties_;
  TerminalProperties initial_properties_;
  int bells_ = 0;
  int cursor_shows_ = 0;
};

// PC colour number of an ANSI colour 0 to 15 (ANSI 4 blue is PC 1, ANSI 6 cyan is PC 3).
int PcColourOfAnsi(int ansi);

}  // namespace dovoze::e2e
