#pragma once
// What a screenshot of an emulator's window shows, judged cell by cell: the colour of a cell's
// glyph and background, and whether the emulator's cursor is drawn in it as an underline, a
// bar or a block.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dovoze::emulators {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
  std::string ToString() const;
};
// Within a few steps on each channel, as anti-aliased glyphs reach their colour.
bool Near(Rgb a, Rgb b, int tolerance = 24);

class Image {
 public:
  // A binary PPM (P6) as ImageMagick writes it; none when it is not one.
  static std::optional<Image> FromPpm(const std::string& bytes);
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb At(int x, int y) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
};

// The cells of an 80 x 25 text window at a place on the screen, its border included.
struct Grid {
  int left = 0, top = 0;  // of the first cell
  int cell_width = 0, cell_height = 0;
  // The rectangle of a cell, from row 1 and column 1.
  int X(int column) const { return left + (column - 1) * cell_width; }
  int Y(int row) const { return top + (row - 1) * cell_height; }
};

// The colour most of the cell's pixels have.
Rgb Background(const Image& image, const Grid& grid, int row, int column);
// The pixel of the cell farthest from its background: the glyph's colour where it has one.
Rgb Glyph(const Image& image, const Grid& grid, int row, int column);

enum class CursorLook { None, Underline, Bar, Block };
std::string ToString(CursorLook look);
// How the cursor shows in the cell: a line across one of its bottom rows, one down one of its
// first columns, or else (against the colour of the cell beside it) the whole cell.
CursorLook CursorIn(const Image& image, const Grid& grid, int row, int column);

}  // namespace dovoze::emulators
