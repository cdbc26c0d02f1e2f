/*
 * Runs the program's text screen in a Windows console window. Open checks the console, saves its
 * input mode and cursor, and switches the mode; Restore puts both back, at the latest from the
 * destructor. Between them Draw writes only the runs of cells that differ from the last picture,
 * and ReadEvents collects input without waiting. After Open, failures do not stop anything: the
 * first one is kept as text in failure_.
 */
#include "platform/win/console.h"

#include <algorithm>

namespace dovoze::win {
namespace {

// Cursor positions carry the row in their high byte; with this cap rows run from 0 to 254.
constexpr int kMostRows = 255;

// Keys as key events, Ctrl-C and Ctrl-Break to the control handler, no line editing, no echo,
// no mouse, and no selection with the mouse that would stop the program's output.
constexpr DWORD kInputMode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

HANDLE OpenDevice(const wchar_t* name) {
  // These device names reach the console even when the standard handles are redirected. The output
  // needs read access too, for the queries about its window and cursor.
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

std::string Number(DWORD error) { return " (error " + std::to_string(error) + ")"; }

}  // namespace

std::unique_ptr<Console> Console::Open(std::string& error) {
  HANDLE input = OpenDevice(L"CONIN$");
  HANDLE output = OpenDevice(L"CONOUT$");
  // Closes whichever handles did open. Callers build the reason first, so CloseHandle cannot
  // overwrite the error number in it. No path through here has changed the input mode, so there is
  // nothing to restore.
  auto fail = [&](std::string reason) {
    error = std::move(reason);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    return nullptr;
  };
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  CONSOLE_CURSOR_INFO cursor = {};
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode) ||
      !GetConsoleScreenBufferInfo(output, &info) || !GetConsoleCursorInfo(output, &cursor)) {
    return fail("no console to run in" + Number(GetLastError()));
  }
  // The window's edges are inclusive: Left 0 and Right 79 make 80 columns.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns < kColumns || rows < kLeastRows) {
    return fail("the console window is " + std::to_string(columns) + " x " + std::to_string(rows) +
                " (columns x rows); it needs at least " + std::to_string(kColumns) + " x " +
                std::to_string(kLeastRows));
  }
  if (!SetConsoleMode(input, kInputMode)) return fail("cannot set the console's input mode" + Number(GetLastError()));
  // Wine's console on a terminal takes the terminal's keys one by one only once asked for
  // input; asked now, keys typed during the header and the first beep are not echoed by the
  // terminal itself.
  WaitForSingleObject(input, 0);
  // The Console now owns both handles. A window taller than the cap is used only in its top 255
  // rows.
  return std::unique_ptr<Console>(new Console(input, output, mode, cursor, std::min(rows, kMostRows)));
}

Console::Console(HANDLE input, HANDLE output, DWORD input_mode, CONSOLE_CURSOR_INFO cursor, int rows)
    : input_(input), output_(output), saved_input_mode_(input_mode), saved_cursor_(cursor), rows_(rows) {}

Console::~Console() {
  // Has to come before the handles close, since it still uses both.
  Restore();
  CloseHandle(input_);
  CloseHandle(output_);
}

void Console::NoteFailure(const char* what) {
  // Later failures are often consequences of the first, so they do not replace it. Call this right
  // after the failed call, before another one can change the last error.
  if (failure_.empty()) failure_ = what + Number(GetLastError());
}

bool Console::Origin(COORD& origin) {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (!GetConsoleScreenBufferInfo(output_, &info)) {
    NoteFailure("cannot read the console's window");
    return false;
  }
  origin = {info.srWindow.Left, info.srWindow.Top};
  return true;
}

void Console::Draw(const std::vector<platform::Cell>& cells, uint16_t cursor_position, ConsoleCursor cursor) {
  COORD origin;
  if (!Origin(origin)) return;
  // The window has moved over its buffer, so what was drawn lies elsewhere. Emptying drawn_ leaves
  // no old picture to compare with, and 0xFFFF, row 255 and column 255, is outside any screen
  // here, so a visible cursor is placed again.
  if (origin.X != origin_.X || origin.Y != origin_.Y) {
    origin_ = origin;
    drawn_.clear();
    shown_position_ = 0xFFFF;
  }
  // Hidden before the cells change, shown after they are in place.
  if (!cursor.visible && !(cursor == shown_cursor_)) {
    CONSOLE_CURSOR_INFO info = {static_cast<DWORD>(cursor.percent), FALSE};
    if (!SetConsoleCursorInfo(output_, &info)) NoteFailure("cannot hide the console's cursor");
    shown_cursor_ = cursor;
  }
  for (const CellRun& run : ChangedRuns(drawn_, cells, kColumns)) {
    run_.resize(static_cast<std::size_t>(run.count));
    for (int i = 0; i < run.count; ++i) {
      ConsoleCell cell = ConsoleCellOf(cells[static_cast<std::size_t>(run.row) * kColumns + run.column + i]);
      run_[static_cast<std::size_t>(i)].Char.UnicodeChar = static_cast<WCHAR>(cell.glyph);
      run_[static_cast<std::size_t>(i)].Attributes = cell.attr;
    }
    // Both corners belong to the area, hence the - 1: with the origin at column 0, a run of 5
    // cells from column 10 covers columns 10 to 14.
    SMALL_RECT area = {static_cast<SHORT>(origin_.X + run.column), static_cast<SHORT>(origin_.Y + run.row),
                       static_cast<SHORT>(origin_.X + run.column + run.count - 1),
                       static_cast<SHORT>(origin_.Y + run.row)};
    if (!WriteConsoleOutputW(output_, run_.data(), {static_cast<SHORT>(run.count), 1}, {0, 0}, &area)) {
      NoteFailure("cannot write to the console");
    }
  }
  drawn_ = cells;
  // A hidden cursor is not moved; shown_position_ keeps the old place until a Draw with a visible
  // one.
  if (!cursor.visible) return;
  if (cursor_position != shown_position_) {
    // The low byte is the column and the high byte the row, both from 0: 0x0510 is row 5, column
    // 16. The move comes before the cursor is shown, so it does not flash at its old place.
    COORD place = {static_cast<SHORT>(origin_.X + (cursor_position & 0xFF)),
                   static_cast<SHORT>(origin_.Y + (cursor_position >> 8))};
    if (!SetConsoleCursorPosition(output_, place)) NoteFailure("cannot move the console's cursor");
    shown_position_ = cursor_position;
  }
  if (!(cursor == shown_cursor_)) {
    CONSOLE_CURSOR_INFO info = {static_cast<DWORD>(cursor.percent), TRUE};
    if (!SetConsoleCursorInfo(output_, &info)) NoteFailure("cannot shape the console's cursor");
    shown_cursor_ = cursor;
  }
}

std::vector<INPUT_RECORD> Console::ReadEvents() {
  std::vector<INPUT_RECORD> events;
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(input_, &waiting)) {
    NoteFailure("cannot read the console's input");
    return events;
  }
  // ReadConsoleInputW waits when there is no event, so an empty queue must return here.
  if (waiting == 0) return events;
  events.resize(waiting);
  DWORD got = 0;
  if (!ReadConsoleInputW(input_, events.data(), waiting, &got)) {
    NoteFailure("cannot read the console's input");
    got = 0;
  }
  // Cuts the list to the records really delivered, which is none after a failed read.
  events.resize(got);
  return events;
}

void Console::DiscardInput() {
  if (!FlushConsoleInputBuffer(input_)) NoteFailure("cannot discard the console's input");
}

void Console::Bell() {
  DWORD written = 0;
  if (!WriteConsoleW(output_, L"\a", 1, &written, nullptr)) NoteFailure("cannot ring the console's bell");
}

void Console::Restore() {
  if (restored_) return;
  // Set before the calls, so an explicit Restore is not repeated by the destructor, even if a call
  // here fails.
  restored_ = true;
  if (!SetConsoleMode(input_, saved_input_mode_)) NoteFailure("cannot give the console back its input mode");
  if (!SetConsoleCursorInfo(output_, &saved_cursor_)) NoteFailure("cannot give the console back its cursor");
}

}  // namespace dovoze::win
