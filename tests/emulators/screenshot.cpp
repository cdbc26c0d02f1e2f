/*
 * Parses a binary PPM into pixels and decides from a cell's pixels what is drawn there. FromPpm
 * fills an Image, a Grid turns row and column into a pixel corner, and the cell is then read
 * through Image::At. Background comes first: Glyph and CursorIn both measure contrast from its
 * answer. Nothing is kept between calls.
 */
#include "emulators/screenshot.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <tuple>

namespace dovoze::emulators {
namespace {

// The largest difference on one channel, not a sum: (10, 20, 30) and (10, 90, 40) are 70 apart.
int Distance(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

// A pixel that stands out from a colour: a cursor, a glyph.
bool Contrasts(Rgb pixel, Rgb against) { return Distance(pixel, against) > 64; }

// The share of a line of pixels that stands out from a colour.
double Share(const Image& image, int x, int y, int dx, int dy, int count, Rgb against) {
  int standing_out = 0;
  for (int i = 0; i < count; ++i) standing_out += Contrasts(image.At(x + i * dx, y + i * dy), against);
  return static_cast<double>(standing_out) / count;
}

// A cursor's line is most of the cell's width or height, in its bottom or left fifth (at least
// two rows or columns); the strokes of the glyphs judged here stay clear of both.
constexpr double kLineShare = 0.8;
constexpr double kBlockShare = 0.9;

}  // namespace

std::string Rgb::ToString() const {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
  return text;
}

bool Near(Rgb a, Rgb b, int tolerance) { return Distance(a, b) <= tolerance; }

std::optional<Image> Image::FromPpm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  int numbers[3];
  in >> magic;
  if (magic != "P6") return std::nullopt;
  for (int& n : numbers) {
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
    if (!(in >> n)) return std::nullopt;
  }
  in.get();  // the one blank before the pixels
  Image image;
  image.width_ = numbers[0];
  image.height_ = numbers[1];
  const std::size_t size = static_cast<std::size_t>(image.width_) * image.height_ * 3;
  const auto at = static_cast<std::size_t>(in.tellg());
  // One byte a channel is assumed, so only a maximum of 255 is taken. Bytes after the last pixel
  // are ignored; a 2 x 1 picture needs 6.
  if (numbers[2] != 255 || bytes.size() < at + size) return std::nullopt;
  image.pixels_.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
  return image;
}

Rgb Image::At(int x, int y) const {
  // Pixels outside the picture are black, so a cell over the edge can still be judged.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
  return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
}

Rgb Background(const Image& image, const Grid& grid, int row, int column) {
  std::map<std::tuple<int, int, int>, int> counts;
  for (int y = 0; y < grid.cell_height; ++y) {
    for (int x = 0; x < grid.cell_width; ++x) {
      Rgb p = image.At(grid.X(column) + x, grid.Y(row) + y);
      ++counts[{p.r, p.g, p.b}];
    }
  }
  // On a tie the colour that sorts first wins, so black beats white. The cell must be at least one
  // pixel in each direction, or there is no entry to give.
  auto most = std::max_element(counts.begin(), counts.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  return {std::get<0>(most->first), std::get<1>(most->first), std::get<2>(most->first)};
}

Rgb Glyph(const Image& image, const Grid& grid, int row, int column) {
  const Rgb background = Background(image, grid, row, column);
  Rgb farthest = background;
  for (int y = 0; y < grid.cell_height; ++y) {
    for (int x = 0; x < grid.cell_width; ++x) {
      Rgb p = image.At(grid.X(column) + x, grid.Y(row) + y);
      if (Distance(p, background) > Distance(farthest, background)) farthest = p;
    }
  }
  return farthest;
}

std::string ToString(CursorLook look) {
  switch (look) {
    case CursorLook::None: return "no cursor";
    case CursorLook::Underline: return "an underline";
    case CursorLook::Bar: return "a bar";
    case CursorLook::Block: return "a block";
  }
  return "?";
}

CursorLook CursorIn(const Image& image, const Grid& grid, int row, int column) {
  const int x = grid.X(column), y = grid.Y(row), w = grid.cell_width, h = grid.cell_height;
  const Rgb background = Background(image, grid, row, column);
  // For a cell of 8 x 16 pixels this tries the bottom 3 rows, and 7 of a row's 8 pixels must stand
  // out (6 are only 0.75).
  for (int dy = h - 1; dy >= h - std::max(2, h / 5); --dy) {
    if (Share(image, x, y + dy, 1, 0, w, background) >= kLineShare) return CursorLook::Underline;
  }
  for (int dx = 0; dx < std::max(2, w / 5); ++dx) {
    if (Share(image, x + dx, y, 0, 1, h, background) >= kLineShare) return CursorLook::Bar;
  }
  // A block makes its own colour the cell's most common one, so the line tests above find no
  // contrast; the neighbour's background shows it up.
  const Rgb beside = Background(image, grid, row, column + 1);
  int filled = 0;
  // Share gives a fraction; times w and rounded, it is the pixel count again. An 8 x 16 cell needs
  // 116 of its 128.
  for (int dy = 0; dy < h; ++dy) filled += static_cast<int>(Share(image, x, y + dy, 1, 0, w, beside) * w + 0.5);
  return filled >= kBlockShare * w * h ? CursorLook::Block : CursorLook::None;
}

}  // namespace dovoze::emulators
