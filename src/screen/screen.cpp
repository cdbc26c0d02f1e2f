#include "screen/screen.h"

#include <array>

namespace dovoze {

namespace {

using platform::kColorSegment;
using platform::kMonoSegment;
using platform::kTimerHertz;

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
  screen_.break_pending_ = screen_.TrapBreak;
  return 0;
}

void Screen::Start() {
  ReinitScreen();
  uint16_t position = pc_.CursorPosition();
  uint8_t row = static_cast<uint8_t>(position >> 8) + 1;
  uint8_t column = static_cast<uint8_t>(position & 0xFF) + 1;
  platform::Cell* buffer = Buffer();
  uint8_t attr = 0x07;
  if (buffer && row <= rows_ && column <= columns_) attr = buffer[(row - 1) * columns_ + column - 1].attr;
  text_attr_ = normal_attr_ = attr & 0x7F;

  saved_break_vector_ = pc_.GetVector(platform::vectors::kCtrlBreak);
  pc_.SetVector(platform::vectors::kCtrlBreak, &break_handler_);
  pc_.AddTerminationStep([this] { pc_.SetVector(platform::vectors::kCtrlBreak, saved_break_vector_); });
}

void Screen::StartMouse() {
  MousePresent = pc_.MouseReset() ? 1 : 0;
  MousePointerShown = 0;
  if (!MousePresent) return;
  pc_.AddTerminationStep([this] { pc_.MouseReset(); });
}

// ---- Screen ------------------------------------------------------------------------------

void Screen::ReinitScreen() {
  platform::VideoInfo video = pc_.Video();
  mode_ = video.mode;
  rows_ = video.rows;
  columns_ = video.columns;
  segment_ = mode_ == 7 ? kMonoSegment : static_cast<uint16_t>(kColorSegment + video.page_offset / 16);
  MultitaskerActive = 0;
  if (DetectMultitasker) {
    uint16_t alternative = pc_.MultitaskerBuffer(segment_);
    if (alternative != segment_) {
      segment_ = alternative;
      MultitaskerActive = 1;
    }
  }
  AvoidSnow = 0;
  if (video.cga) {
    AvoidSnow = 1;
    for (std::string_view maker : kSnowFreeMakers) {
      if (video.rom_text.find(maker) != std::string_view::npos) AvoidSnow = 0;
    }
  }
  window_left_ = 1;
  window_top_ = 1;
  window_right_ = columns_;
  window_bottom_ = rows_;
}

platform::Cell* Screen::Buffer() { return pc_.TextBuffer(segment_); }

void Screen::PutCell(uint8_t row, uint8_t column, uint8_t ch, uint8_t attr) {
  platform::Cell* buffer = Buffer();
  if (!buffer || row < 1 || column < 1) return;
  std::size_t index = static_cast<std::size_t>(row - 1) * columns_ + (column - 1);
  if (index >= static_cast<std::size_t>(rows_) * columns_) return;  // never past the buffer
  if (AvoidSnow) pc_.WaitRetrace();
  buffer[index] = platform::Cell{ch, attr};
}

void Screen::ClearScreen() {
  for (uint8_t row = window_top_; row <= window_bottom_; ++row) {
    for (uint8_t column = window_left_; column <= window_right_; ++column) {
      PutCell(row, column, ' ', text_attr_);
    }
  }
  PlaceCursor(window_left_, window_top_);
}

void Screen::DrawFrame(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t frame_attr,
                       uint8_t title_attr, const ShortString& title) {
  for (uint8_t column = left; column <= right; ++column) {
    bool corner_left = column == left, corner_right = column == right;
    PutCell(top, column, corner_left ? kFrameTopLeft : corner_right ? kFrameTopRight : kFrameHorizontal,
            frame_attr);
    PutCell(bottom, column,
            corner_left ? kFrameBottomLeft : corner_right ? kFrameBottomRight : kFrameHorizontal,
            frame_attr);
  }
  for (int row = top + 1; row < bottom; ++row) {
    PutCell(static_cast<uint8_t>(row), left, kFrameVertical, frame_attr);
    PutCell(static_cast<uint8_t>(row), right, kFrameVertical, frame_attr);
  }
  int width = right - left + 1;
  ShortString shown = title.Left(width > 2 ? static_cast<std::size_t>(width - 2) : 0);
  if (shown.empty()) return;
  int start = left + (width - static_cast<int>(shown.size())) / 2;
  WriteAt(shown, top, static_cast<uint8_t>(start), title_attr);
}

void Screen::WriteAt(const ShortString& text, uint8_t row, uint8_t column, uint8_t attr) {
  // Runs on into the next row: the cell index simply grows.
  std::size_t start = static_cast<std::size_t>(row - 1) * columns_ + (column - 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t index = start + i;
    PutCell(static_cast<uint8_t>(index / columns_ + 1), static_cast<uint8_t>(index % columns_ + 1), text[i],
            attr);
  }
}

void Screen::NormalAttribute() { text_attr_ = normal_attr_; }

// ---- Cursor ------------------------------------------------------------------------------

void Screen::SaveCursor(uint16_t& position, uint16_t& shape) {
  uint16_t bios = pc_.CursorPosition();
  position = static_cast<uint16_t>((((bios >> 8) + 1) << 8) | ((bios & 0xFF) + 1));
  shape = pc_.CursorShape();
}

void Screen::RestoreCursor(uint16_t position, uint16_t shape) {
  pc_.SetCursorShape(shape);
  PlaceCursor(static_cast<uint8_t>(position & 0xFF), static_cast<uint8_t>(position >> 8));
}

uint16_t Screen::ShapeFor(uint8_t first_mono, uint8_t first_color, uint8_t first_tall) const {
  if (mode_ == 7) return static_cast<uint16_t>(first_mono << 8 | 12);
  if (rows_ > 25) return static_cast<uint16_t>(first_tall << 8 | 7);
  return static_cast<uint16_t>(first_color << 8 | 7);
}

void Screen::HideCursor() { pc_.SetCursorShape(kHiddenShape); }
void Screen::UnderlineCursor() { pc_.SetCursorShape(ShapeFor(11, 6, 5)); }
void Screen::HalfBlockCursor() { pc_.SetCursorShape(ShapeFor(9, 5, 3)); }
void Screen::BlockCursor() { pc_.SetCursorShape(ShapeFor(0, 0, 0)); }

void Screen::MoveCursor(uint8_t column, uint8_t row) {
  int screen_column = window_left_ + column - 1;
  int screen_row = window_top_ + row - 1;
  if (column < 1 || row < 1 || screen_column > window_right_ || screen_row > window_bottom_) return;
  PlaceCursor(static_cast<uint8_t>(screen_column), static_cast<uint8_t>(screen_row));
}

void Screen::PlaceCursor(uint8_t column, uint8_t row) {
  pc_.SetCursorPosition(static_cast<uint16_t>(static_cast<uint8_t>(row - 1) << 8 | static_cast<uint8_t>(column - 1)));
}

// ---- Keyboard ----------------------------------------------------------------------------

uint16_t Screen::WaitForKey() {
  while (!pc_.KeyWaiting()) pc_.Idle();
  return pc_.ReadKey();
}

bool Screen::InsertState() { return (pc_.ShiftFlags() & 0x80) != 0; }

void Screen::SetInsertState(bool on) {
  uint8_t flags = pc_.ShiftFlags();
  pc_.SetShiftFlags(on ? static_cast<uint8_t>(flags | 0x80) : static_cast<uint8_t>(flags & ~0x80));
}

// ---- Mouse pointer -----------------------------------------------------------------------

void Screen::HideMousePointer() {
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
  pc_.SpeakerOn(static_cast<uint16_t>(kTimerHertz / hertz));
}

void Screen::StopTone() { pc_.SpeakerOff(); }

void Screen::DelayMs(uint16_t milliseconds) { pc_.Delay(milliseconds); }

// ---- Standard output ---------------------------------------------------------------------

void Screen::ScrollWindowUp() {
  for (uint8_t row = window_top_; row < window_bottom_; ++row) {
    for (uint8_t column = window_left_; column <= window_right_; ++column) {
      platform::Cell* buffer = Buffer();
      if (!buffer) return;
      PutCell(row, column, buffer[row * columns_ + column - 1].ch, buffer[row * columns_ + column - 1].attr);
    }
  }
  for (uint8_t column = window_left_; column <= window_right_; ++column) {
    PutCell(window_bottom_, column, ' ', text_attr_);
  }
}

void Screen::ShowStdoutByte(uint8_t byte) {
  uint16_t bios = pc_.CursorPosition();
  int row = (bios >> 8) + 1;
  int column = (bios & 0xFF) + 1;
  switch (byte) {
    case '\r':
      column = window_left_;
      break;
    case '\n':
      ++row;
      break;
    case '\b':
      if (column > window_left_) --column;
      break;
    case 7:
      pc_.Bell();
      break;
    default:
      PutCell(static_cast<uint8_t>(row), static_cast<uint8_t>(column), byte, text_attr_);
      if (++column > window_right_) {
        column = window_left_;
        ++row;
      }
  }
  if (row > window_bottom_) {
    ScrollWindowUp();
    row = window_bottom_;
  }
  PlaceCursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
}

void Screen::WriteStdout(std::string_view bytes) {
  pc_.StandardOutput({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  for (char byte : bytes) ShowStdoutByte(static_cast<uint8_t>(byte));
  if (!break_pending_) return;
  break_pending_ = 0;
  pc_.FlushKeys();
  WriteStdout("^C\r\n");
  pc_.Halt(255);
}

}  // namespace dovoze
