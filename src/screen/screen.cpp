/*
 * Draws text straight into the PC's text buffer and drives cursor, keyboard flags, mouse pointer,
 * speaker and standard output through the Pc it is given. Start comes first: it reads the video
 * mode into the geometry and segment that the drawing code relies on, then hooks Ctrl-Break.
 * Positions count from 1, column before row, and the window bounds clearing, scrolling and output.
 * A break only sets a flag, which WriteStdout acts on after its output.
 */
#include "screen/screen.h"

#include <array>

namespace dovoze {

namespace {

using platform::kColorSegment;
using platform::kMonoSegment;
using platform::kTimerHertz;

// The high byte is the cursor's first scan line, as in ShapeFor; bit 5 set there turns the cursor
// off.
constexpr uint16_t kHiddenShape = 0x2000;

// Frame characters of code page 437: double horizontal lines, single vertical lines.
constexpr uint8_t kFrameTopLeft = 0xD5, kFrameTopRight = 0xB8;
constexpr uint8_t kFrameBottomLeft = 0xD4, kFrameBottomRight = 0xBE;
constexpr uint8_t kFrameHorizontal = 0xCD, kFrameVertical = 0xB3;

// Video ROMs of makers whose colour adapters do not snow.
constexpr std::array<std::string_view, 2> kSnowFreeMakers = {"COMPAQ", "Zenith"};

}  // namespace

Screen::Screen(platform::Pc& pc) : pc_(pc) {}

uint8_t Screen::BreakHandler::Interrupt(uint8_t) {
  // With TrapBreak zero the break is swallowed, and one still pending is dropped as well.
  screen_.break_pending_ = screen_.TrapBreak;
  return 0;
}

// ReinitScreen has to run first, because the cursor check and CellAt use the rows, columns and
// segment it sets.
void Screen::Start() {
  ReinitScreen();
  const Position cursor = Cursor();
  // CellAt does not check its position, so a cursor outside the screen must be caught here; the
  // attribute then falls back to 0x07.
  const platform::Cell* under = cursor.row <= rows_ && cursor.column <= columns_ ? CellAt(cursor) : nullptr;
  const uint8_t attr = under ? under->attr : 0x07;
  // Bit 7, the blink bit, is dropped so that new text does not inherit it: 0x87 becomes 0x07.
  text_attr_ = normal_attr_ = attr & 0x7F;

  // The old vector must be read before ours is set, or the termination step would put our own
  // handler back.
  saved_break_vector_ = pc_.GetVector(platform::vectors::kCtrlBreak);
  pc_.SetVector(platform::vectors::kCtrlBreak, &break_handler_);
  pc_.AddTerminationStep([this] { pc_.SetVector(platform::vectors::kCtrlBreak, saved_break_vector_); });
}

void Screen::StartMouse() {
  MousePresent = pc_.MouseReset() ? 1 : 0;
  MousePointerShown = 0;
  if (!MousePresent) return;
  // Registered only when a mouse answered, so without one nothing is reset at the end.
  pc_.AddTerminationStep([this] { pc_.MouseReset(); });
}

// ---- Screen ------------------------------------------------------------------------------

void Screen::ReinitScreen() {
  platform::VideoInfo video = pc_.Video();
  mode_ = video.mode;
  rows_ = video.rows;
  columns_ = video.columns;
  // A segment counts units of 16 bytes, so a page offset of 4096 adds 256 to it.
  segment_ = mode_ == 7 ? kMonoSegment : static_cast<uint16_t>(kColorSegment + video.page_offset / 16);
  MultitaskerActive = 0;
  if (DetectMultitasker) {
    uint16_t alternative = pc_.MultitaskerBuffer(segment_);
    // Getting the same segment back means that no other buffer is offered, and MultitaskerActive
    // stays 0.
    if (alternative != segment_) {
      segment_ = alternative;
      MultitaskerActive = 1;
    }
  }
  AvoidSnow = 0;
  if (video.cga) {
    AvoidSnow = 1;
    for (std::string_view maker : kSnowFreeMakers) {
      // One maker's name anywhere in the ROM text is enough to turn the retrace wait off.
      if (video.rom_text.find(maker) != std::string_view::npos) AvoidSnow = 0;
    }
  }
  // The window goes back to the whole screen, so a smaller one does not survive a second call.
  window_top_left_ = {1, 1};
  window_bottom_right_ = {columns_, rows_};
}

platform::Cell* Screen::Buffer() { return pc_.TextBuffer(segment_); }

std::size_t Screen::IndexOf(Position at) const {
  // On 80 columns, column 1 of row 2 is cell 80.
  return static_cast<std::size_t>(at.row - 1) * columns_ + (at.column - 1);
}

void Screen::PutCell(Position at, uint8_t ch, uint8_t attr) { PutCellInto(Buffer(), at, ch, attr); }

void Screen::PutCellInto(platform::Cell* buffer, Position at, uint8_t ch, uint8_t attr) {
  // Position 0 is refused before IndexOf, where subtracting 1 would give an index that wraps
  // around or names another cell.
  if (!buffer || at.row < 1 || at.column < 1) return;
  const std::size_t index = IndexOf(at);
  if (index >= static_cast<std::size_t>(rows_) * columns_) return;  // never past the buffer
  // The wait comes right before the store, once per cell, so that the write falls into the
  // retrace.
  if (AvoidSnow) pc_.WaitRetrace();
  buffer[index] = platform::Cell{ch, attr};
}

// The caller must pass a position on the screen; only a missing buffer gives null.
const platform::Cell* Screen::CellAt(Position at) {
  const platform::Cell* buffer = Buffer();
  return buffer ? &buffer[IndexOf(at)] : nullptr;
}

void Screen::ClearScreen() {
  // The buffer is asked for once, not for each of the 2000 cells of the first screen's clear.
  platform::Cell* buffer = Buffer();
  for (uint8_t row = window_top_left_.row; row <= window_bottom_right_.row; ++row) {
    for (uint8_t column = window_top_left_.column; column <= window_bottom_right_.column; ++column) {
      PutCellInto(buffer, {column, row}, ' ', text_attr_);
    }
  }
  SetCursor(window_top_left_);
}

void Screen::DrawFrame(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t frame_attr,
                       uint8_t title_attr, const ShortString& title) {
  for (uint8_t column = left; column <= right; ++column) {
    bool corner_left = column == left, corner_right = column == right;
    PutCell({column, top}, corner_left ? kFrameTopLeft : corner_right ? kFrameTopRight : kFrameHorizontal,
            frame_attr);
    PutCell({column, bottom},
            corner_left ? kFrameBottomLeft : corner_right ? kFrameBottomRight : kFrameHorizontal,
            frame_attr);
  }
  // The corners are already drawn with the two horizontal lines, so the sides run strictly between
  // them.
  for (int row = top + 1; row < bottom; ++row) {
    PutCell({left, static_cast<uint8_t>(row)}, kFrameVertical, frame_attr);
    PutCell({right, static_cast<uint8_t>(row)}, kFrameVertical, frame_attr);
  }
  int width = right - left + 1;
  // Two cells less than the width keep both corners visible under the longest title.
  ShortString shown = title.Left(width > 2 ? static_cast<std::size_t>(width - 2) : 0);
  if (shown.empty()) return;
  // A spare cell goes to the right: from left 10 with width 20, a title of 5 starts at 17, with 7
  // cells before it and 8 after.
  int start = left + (width - static_cast<int>(shown.size())) / 2;
  WriteAt(shown, top, static_cast<uint8_t>(start), title_attr);
}

void Screen::WriteAt(const ShortString& text, uint8_t row, uint8_t column, uint8_t attr) {
  // Runs on into the next row: the cell index simply grows.
  const std::size_t start = IndexOf({column, row});
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t index = start + i;
    // On 80 columns, five characters from column 78 of row 1 fill columns 78 to 80 and then 1 and
    // 2 of row 2.
    PutCell({static_cast<uint8_t>(index % columns_ + 1), static_cast<uint8_t>(index / columns_ + 1)}, text[i],
            attr);
  }
}

void Screen::NormalAttribute() { text_attr_ = normal_attr_; }

// ---- Cursor ------------------------------------------------------------------------------

void Screen::SaveCursor(Position& position, uint16_t& shape) {
  position = Cursor();
  shape = pc_.CursorShape();
}

void Screen::RestoreCursor(Position position, uint16_t shape) {
  pc_.SetCursorShape(shape);
  SetCursor(position);
}

// The first scan line goes into the high byte and the last into the low: 12 in mode 7, otherwise
// 7. The underline is thus 0x0B0C in mode 7, 0x0607 on up to 25 rows and 0x0507 on more.
uint16_t Screen::ShapeFor(uint8_t first_mono, uint8_t first_color, uint8_t first_tall) const {
  if (mode_ == 7) return static_cast<uint16_t>(first_mono << 8 | 12);
  if (rows_ > 25) return static_cast<uint16_t>(first_tall << 8 | 7);
  return static_cast<uint16_t>(first_color << 8 | 7);
}

void Screen::HideCursor() { pc_.SetCursorShape(kHiddenShape); }
void Screen::UnderlineCursor() { pc_.SetCursorShape(ShapeFor(11, 6, 5)); }
void Screen::HalfBlockCursor() { pc_.SetCursorShape(ShapeFor(9, 5, 3)); }
void Screen::BlockCursor() { pc_.SetCursorShape(ShapeFor(0, 0, 0)); }

// Counts from the window's corner: in a window starting at column 10, row 5, column 3 and row 2
// mean 12 and 6. A target outside the window leaves the cursor where it is.
void Screen::MoveCursor(uint8_t column, uint8_t row) {
  int screen_column = window_top_left_.column + column - 1;
  int screen_row = window_top_left_.row + row - 1;
  if (column < 1 || row < 1 || screen_column > window_bottom_right_.column || screen_row > window_bottom_right_.row) {
    return;
  }
  SetCursor({static_cast<uint8_t>(screen_column), static_cast<uint8_t>(screen_row)});
}

// Takes screen coordinates and, unlike MoveCursor, does not check them against the window.
void Screen::PlaceCursor(uint8_t column, uint8_t row) { SetCursor({column, row}); }

Screen::Position Screen::Cursor() { return Position::FromBios(pc_.CursorPosition()); }

void Screen::SetCursor(Position at) { pc_.SetCursorPosition(at.Bios()); }

// ---- Keyboard ----------------------------------------------------------------------------

uint16_t Screen::WaitForKey() {
  while (!pc_.KeyWaiting()) pc_.Idle();
  return pc_.ReadKey();
}

bool Screen::InsertState() { return (pc_.ShiftFlags() & 0x80) != 0; }

void Screen::SetInsertState(bool on) {
  // The flags are read first so that only the Insert bit, 0x80, changes and the other shift states
  // stay.
  uint8_t flags = pc_.ShiftFlags();
  pc_.SetShiftFlags(on ? static_cast<uint8_t>(flags | 0x80) : static_cast<uint8_t>(flags & ~0x80));
}

// ---- Mouse pointer -----------------------------------------------------------------------

void Screen::HideMousePointer() {
  // Mouse drivers count hides, so a second one in a row would need two shows to undo;
  // MousePointerShown lets only real changes through.
  if (!MousePresent || !MousePointerShown) return;
  pc_.MouseHide();
  MousePointerShown = 0;
}

void Screen::ShowMousePointer() {
  if (!MousePresent || MousePointerShown) return;
  pc_.MouseShow();
  MousePointerShown = 1;
}

// ---- Tone --------------------------------------------------------------------------------

void Screen::StartTone(uint16_t hertz) {
  if (hertz <= 18) return;  // below what the timer's divisor can hold
  // The timer runs at about 1.19 MHz, so 440 Hz gives a divisor near 2711, while 18 Hz would need
  // over 66000, more than 16 bits hold.
  pc_.SpeakerOn(static_cast<uint16_t>(kTimerHertz / hertz));
}

void Screen::StopTone() { pc_.SpeakerOff(); }

void Screen::DelayMs(uint16_t milliseconds) { pc_.Delay(milliseconds); }

// ---- Standard output ---------------------------------------------------------------------

void Screen::ScrollWindowUp() {
  // Rows are copied from the top down, so each is read before it is overwritten. A window of one
  // row is only blanked.
  const Position first = window_top_left_, last = window_bottom_right_;
  for (uint8_t row = first.row; row < last.row; ++row) {
    for (uint8_t column = first.column; column <= last.column; ++column) {
      const platform::Cell* below = CellAt({column, static_cast<uint8_t>(row + 1)});
      if (!below) return;
      PutCell({column, row}, below->ch, below->attr);
    }
  }
  for (uint8_t column = first.column; column <= last.column; ++column) PutCell({column, last.row}, ' ', text_attr_);
}

void Screen::ShowStdoutByte(uint8_t byte) {
  Position at = Cursor();
  switch (byte) {
    case '\r':
      at.column = window_top_left_.column;
      break;
    case '\n':
      // A line feed keeps the column; going back to the left edge takes a carriage return.
      ++at.row;
      break;
    case '\b':
      // Backspace moves without erasing and stops at the window's left edge.
      if (at.column > window_top_left_.column) --at.column;
      break;
    case 7:
      pc_.Bell();
      break;
    default:
      PutCell(at, byte, text_attr_);
      if (++at.column > window_bottom_right_.column) {
        at.column = window_top_left_.column;
        ++at.row;
      }
  }
  // One scroll is enough for a cursor that started inside the window, since a byte moves it down
  // by at most one row.
  if (at.row > window_bottom_right_.row) {
    ScrollWindowUp();
    at.row = window_bottom_right_.row;
  }
  SetCursor(at);
}

void Screen::WriteStdout(std::string_view bytes) {
  // The bytes go to standard output in one call first and are then shown on the screen one by one.
  pc_.StandardOutput({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  for (char byte : bytes) ShowStdoutByte(static_cast<uint8_t>(byte));
  if (!break_pending_) return;
  // Cleared before the nested WriteStdout, which would otherwise find the flag still set and call
  // itself without end.
  break_pending_ = 0;
  pc_.FlushKeys();
  WriteStdout("^C\r\n");
  pc_.Halt(255);
}

}  // namespace dovoze
