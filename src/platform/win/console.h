#pragma once
// The Windows console the program runs in: its screen buffer drawn cell by cell at the top left
// of the visible window, its cursor, and its input events. Opened as CONIN$ and CONOUT$, so the
// program works with its standard handles redirected.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/win/screen_frame.h"

namespace dovoze::win {

class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kLeastRows = 25;

  // Null with a one-line reason when there is no console or its window is smaller than
  // 80 × 25 cells; nothing has been touched then.
  static std::unique_ptr<Console> Open(std::string& error);
  ~Console();  // gives back the modes and the cursor
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Rows of the visible window at the start (at most 255, as the BIOS keeps them in a byte).
  int Rows() const { return rows_; }
  HANDLE input() const { return input_; }

  // Writes the cells that changed since the last call, then places and shapes the cursor. All
  // of it again when the window has moved or changed size.
  void Draw(const std::vector<platform::Cell>& cells, uint16_t cursor_position, ConsoleCursor cursor);
  // The input events there are, without waiting.
  std::vector<INPUT_RECORD> ReadEvents();
  void DiscardInput();
  void Bell();
  // Input mode and cursor as they were; idempotent.
  void Restore();

  // The first console call that failed, for standard error at the end; empty when none did.
  const std::string& failure() const { return failure_; }

 private:
  Console(HANDLE input, HANDLE output, DWORD input_mode, CONSOLE_CURSOR_INFO cursor, int rows);
  bool Origin(COORD& origin);
  void NoteFailure(const char* what);

  HANDLE input_;
  HANDLE output_;
  DWORD saved_input_mode_;
  CONSOLE_CURSOR_INFO saved_cursor_;
  int rows_;
  bool restored_ = false;

  COORD origin_ = {-1, -1};                 // the window's top left at the last frame
  std::vector<platform::Cell> drawn_;       // what the last frame left; empty: nothing known
  std::vector<CHAR_INFO> run_;              // one run's cells, kept to reuse its storage
  ConsoleCursor shown_cursor_ = {true, -1};  // -1: not known
  uint16_t shown_position_ = 0xFFFF;
  std::string failure_;
};

}  // namespace dovoze::win
