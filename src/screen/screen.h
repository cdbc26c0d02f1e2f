#pragma once
// Screen, keyboard, mouse-pointer and tone services: the text screen, the cursor, keys, the
// speaker, and the program's standard output shown on the screen.
#include <cstdint>
#include <string_view>

#include "common/short_string.h"
#include "platform/pc.h"

namespace dovoze {

class Screen {
 public:
  explicit Screen(platform::Pc& pc);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Start-up: reads the display, takes the attribute under the cursor (blink bit cleared) as
  // current and normal attribute, routes standard output here, and installs the Ctrl-Break
  // handler. Registers a termination step that puts the Ctrl-Break vector back.
  void Start();
  // The mouse side of start-up: resets the driver and notes whether one answered.
  void StartMouse();

  // ---- Settings and flags (program-wide) ----
  uint8_t DetectMultitasker = 0;
  uint8_t AvoidSnow = 0;
  uint8_t TrapBreak = 1;
  uint8_t MultitaskerActive = 0;
  uint8_t MousePresent = 0;
  uint8_t MousePointerShown = 0;

  // ---- Screen ----
  void ReinitScreen();
  void ClearScreen();
  void DrawFrame(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t frame_attr,
                 uint8_t title_attr, const ShortString& title);
  void WriteAt(const ShortString& text, uint8_t row, uint8_t column, uint8_t attr);
  void NormalAttribute();
  uint8_t TextAttr() const { return text_attr_; }
  void SetTextAttr(uint8_t attr) { text_attr_ = attr; }
  uint8_t Rows() const { return rows_; }
  uint8_t Columns() const { return columns_; }

  // ---- Cursor ----
  void SaveCursor(platform::ScreenPosition& position, uint16_t& shape);
  void RestoreCursor(platform::ScreenPosition position, uint16_t shape);
  void HideCursor();
  void UnderlineCursor();
  void HalfBlockCursor();
  void BlockCursor();
  void MoveCursor(uint8_t column, uint8_t row);   // window-relative, ignored outside it
  void PlaceCursor(uint8_t column, uint8_t row);  // screen position, unchecked

  // ---- Keyboard ----
  uint16_t WaitForKey();
  bool InsertState();             // bit 7 of the BIOS keyboard flags
  void SetInsertState(bool on);

  // ---- Mouse pointer ----
  void HideMousePointer();
  void ShowMousePointer();

  // ---- Tone ----
  void StartTone(uint16_t hertz);
  void StopTone();
  void DelayMs(uint16_t milliseconds);

  // ---- Standard output ----
  // Writes to the program's standard output, shown at the cursor in the current attribute.
  // A pending Ctrl-Break takes effect after the write: "^C", a line end, exit code 255.
  void WriteStdout(std::string_view bytes);
  bool BreakPending() const { return break_pending_ != 0; }

 private:
  class BreakHandler : public platform::InterruptHandler {
   public:
    explicit BreakHandler(Screen& screen) : screen_(screen) {}
    uint8_t Interrupt(uint8_t) override;

   private:
    Screen& screen_;
  };

  using Position = platform::ScreenPosition;

  platform::Cell* Buffer();
  std::size_t IndexOf(Position at) const;
  void PutCell(Position at, uint8_t ch, uint8_t attr);  // unclipped, but never past the buffer
  void PutCellInto(platform::Cell* buffer, Position at, uint8_t ch, uint8_t attr);  // the same, into buffer
  const platform::Cell* CellAt(Position at);            // null when there is no buffer
  Position Cursor();
  void SetCursor(Position at);
  void ShowStdoutByte(uint8_t byte);
  void ScrollWindowUp();
  uint16_t ShapeFor(uint8_t first_mono, uint8_t first_color, uint8_t first_tall) const;

  platform::Pc& pc_;
  BreakHandler break_handler_{*this};
  platform::Vector saved_break_vector_ = nullptr;
  volatile uint8_t break_pending_ = 0;

  uint16_t segment_ = platform::kColorSegment;
  uint8_t mode_ = 3;
  uint8_t rows_ = 25;
  uint8_t columns_ = 80;
  uint8_t text_attr_ = 0x07;
  uint8_t normal_attr_ = 0x07;
  // The window's corners, inclusive.
  Position window_top_left_{1, 1};
  Position window_bottom_right_{80, 25};
};

}  // namespace dovoze
