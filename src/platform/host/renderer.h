#pragma once
// Brings a terminal from what it shows to what the text buffer holds, sending only what
// differs. A pure object: it builds the bytes of a frame and keeps a shadow of the terminal's
// cells; the host writes the bytes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/terminal_traits.h"
#include "platform/pc.h"

namespace dovoze::host {

enum class CursorStyle : uint8_t { Hidden, Underline, Bar, Block };

// The style of a BIOS cursor shape (first scan line × 256 + last) on a screen of that many
// rows: bit 5 of the first line (2000h) or a first line past the last hides it; from line 0 it
// is a block; a thin one (two lines, three on a tall screen of small cells) an underline; any
// other a bar, the half block.
CursorStyle StyleOfShape(uint16_t shape, int rows);

// The text buffer and the cursor as the program left them.
struct ScreenView {
  const platform::Cell* cells = nullptr;
  int rows = 25;
  int columns = 80;
  int cursor_row = 0;  // from 0
  int cursor_column = 0;
  CursorStyle cursor = CursorStyle::Underline;
};

class Renderer {
 public:
  struct Options {
    bool utf8 = true;  // glyphs in UTF-8; otherwise ASCII stand-ins
    CursorShapes cursor_shapes = CursorShapes::Styles;
    bool erase_fills_background = true;  // otherwise every cell is painted after an erase
    // The cell under a shown cursor in its colours swapped, for a terminal whose cursor may
    // vanish over a dark cell.
    bool lit_cursor_cell = false;
  };
  Renderer(Options options, int terminal_rows, int terminal_columns);

  // The terminal has a new size and, after it, unknown contents: the next frame repaints all.
  void Resize(int terminal_rows, int terminal_columns);
  // Another program has had the terminal: the next frame sets the cursor's look too.
  void Forget();
  // Appends the bytes of one frame to out; nothing when the terminal already shows the view.
  void Frame(const ScreenView& view, std::string& out);
  // Whether a frame has set the cursor's style: only then has the terminal's own to come back.
  bool cursor_styled() const { return cursor_styled_; }

 private:
  static constexpr int kUnknown = -1;

  void Clear(const ScreenView& view, std::string& out);
  void Paint(int row, int column, platform::Cell look, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void SetAttribute(platform::Cell look, std::string& out);
  void PlaceCursor(const ScreenView& view, std::string& out);
  // Where a shown cursor goes: the program's place, clamped to what the terminal shows.
  std::pair<int, int> CursorCell(const ScreenView& view) const;
  void ShowCursor(bool visible, std::string& out);
  void AppendGlyph(uint8_t code, std::string& out) const;
  platform::Cell& Shown(int row, int column) { return shown_[row * columns_ + column]; }

  Options options_;
  int rows_;
  int columns_;
  bool painted_ = false;               // the shadow holds what the terminal shows
  std::vector<platform::Cell> shown_;  // the terminal's cells, as looks
  int cursor_row_ = kUnknown;
  int cursor_column_ = kUnknown;
  int attribute_ = kUnknown;           // the attribute of the terminal's current SGR
  int cursor_visible_ = kUnknown;
  int cursor_style_ = kUnknown;
  bool cursor_styled_ = false;
};

}  // namespace dovoze::host
