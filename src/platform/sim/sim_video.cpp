/*
 * Keeps the 80-column text screen in memory. The program draws straight into cells through the
 * pointer from DoTextBuffer, and the tests read the same cells through CellAt. The cursor is
 * stored in the BIOS form and converted for the tests. Both set-up calls blank the screen.
 */
#include "platform/sim/sim_impl.h"

namespace dovoze::sim {

namespace {

constexpr uint8_t kColumns = 80;
using platform::kColorSegment;

}  // namespace

// Cells lie row after row. A change in size can move them, so a pointer from DoTextBuffer must not
// be kept across a rebuild.
void SimPc::Impl::RebuildScreen() { cells.assign(rows * kColumns, platform::Cell{' ', start_attr}); }

void SimPc::SetScreenRows(uint8_t rows) {
  impl_->rows = rows;
  impl_->RebuildScreen();
}

void SimPc::SetStart(uint8_t column, uint8_t row, uint8_t attr) {
  impl_->cursor = platform::ScreenPosition{column, row}.Bios();
  impl_->start_attr = attr;
  impl_->RebuildScreen();
}

const platform::Cell& SimPc::CellAt(uint8_t row, uint8_t column) const {
  static const platform::Cell kOffScreen{};
  // Positions count from 1, and one outside the screen gives a default cell. Row 2, column 3 is
  // index 80 + 2 = 82.
  if (row < 1 || row > impl_->rows || column < 1 || column > kColumns) return kOffScreen;
  return impl_->cells[(row - 1) * kColumns + column - 1];
}

uint8_t SimPc::ScreenRows() const { return impl_->rows; }

platform::ScreenPosition SimPc::Cursor() const { return platform::ScreenPosition::FromBios(impl_->cursor); }

uint16_t SimPc::Shape() const { return impl_->shape; }

platform::VideoInfo SimPc::DoVideo() {
  platform::VideoInfo video;
  video.mode = 3;
  video.rows = impl_->rows;
  video.columns = kColumns;
  video.page_offset = 0;
  video.cga = false;
  video.rom_text = {};
  return video;
}

// The segment comes back unchanged, so kColorSegment passed through here still leads DoTextBuffer
// to cells.
uint16_t SimPc::DoMultitaskerBuffer(uint16_t segment) { return segment; }

platform::Cell* SimPc::DoTextBuffer(uint16_t segment) {
  return segment == kColorSegment ? impl_->cells.data() : nullptr;
}

void SimPc::DoWaitRetrace() {}
uint16_t SimPc::DoCursorPosition() { return impl_->cursor; }
void SimPc::DoSetCursorPosition(uint16_t position) { impl_->cursor = position; }
uint16_t SimPc::DoCursorShape() { return impl_->shape; }
void SimPc::DoSetCursorShape(uint16_t shape) { impl_->shape = shape; }

}  // namespace dovoze::sim
