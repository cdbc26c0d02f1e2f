// Key streams into EditText, EditNumber and EditLongNumber with random options, prompts,
// positions, max lengths and initial values, on the virtual PC with a real Screen. At every key
// read and at the end: the cursor stands in the field, the text stays within its max length,
// nothing is drawn outside the prompt and the field (every other cell is compared with a
// snapshot; the number field's message and its redraw after an escape cover the cells that its
// own steps name), and what the field changes on the screen is put back. An accepted number
// lies in its range and parses back to itself.
// Input, read from the front:
//   kind (byte mod 3): EditText, EditNumber, EditLongNumber
//   options (word): bit 0 ForceUpperCase, 1 CursorToEnd, 2 TrimBlanks, 3 StartInInsert,
//     4 ClearOnFirstChar, 5 MaskText, 6 CtrlAsLetter, 7 ExtraColumn, 8 ControlFollowKeys,
//     9 a help handler, 10 a mouse, 11 its pointer shown, 12 the keyboard's insert bit
//   VisibleWidth, MaskChar, PadChar (bytes)
//   max length (byte; mod 81 for numbers), row (byte mod 25), column (byte), prompt length
//   (byte) and the prompt's bytes; the prompt, field and control attributes (bytes)
//   the cursor before the field: column and row (bytes), shape (word)
//   EditText: the initial text's length (byte) and bytes; EditNumber: low, high and value
//   (words); EditLongNumber: low, high and value (longs)
//   the rest: keys, one byte each: 00-7F that character; 80-BF an extended key from the table
//   below (80 is Ctrl-Break, key code 0); C0-FE the characters 80-BE; FF a raw key code (word)
// Prompt and field are kept within the row, as the callers must. When the keys run out the
// reader gives Enter, then Esc, which ends every field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editor/field_editor.h"
#include "editor/field_text.h"
#include "fuzz_input.h"
#include "platform/pc_keys.h"
#include "platform/sim/sim_pc.h"
#include "screen/screen.h"

namespace {

using dovoze::ShortString;
using dovoze::fuzz::Bit;
using dovoze::fuzz::FuzzInput;

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCells = kColumns * kRows;
constexpr uint16_t kColorSegment = dovoze::platform::kColorSegment;
constexpr uint16_t kEnter = dovoze::platform::KeyCode("Enter");
constexpr uint16_t kEsc = dovoze::platform::KeyCode("Esc");
constexpr int kMostReadsAfterTheKeys = 8;
constexpr uint16_t kHelpTopic = 0x0801;
// Cursor shapes of a colour screen of 25 rows: underline, half block, block.
constexpr uint16_t kFieldShapes[] = {0x0607, 0x0507, 0x0007};

constexpr uint8_t kExtendedScans[64] = {
    0x00, 0x3B, 0x47, 0x4B, 0x4D, 0x4F, 0x52, 0x53, 0x73, 0x74, 0x75, 0x77, 0xED, 0xEE, 0xEF, 0x48,
    0x50, 0x49, 0x51, 0x3C, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E,
    0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x3D,
    0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x54, 0x5E, 0x68, 0x85, 0x86, 0x8D, 0x91, 0x92, 0x93};

enum class Kind { Text, Number, LongNumber };

void Check(bool holds) {
  if (!holds) std::abort();
}

std::vector<uint16_t> Keys(FuzzInput& input) {
  std::vector<uint16_t> keys;
  while (!input.empty()) {
    const uint8_t b = input.Byte();
    if (b < 0x80) {
      keys.push_back(static_cast<uint16_t>(0x2000 | b));
    } else if (b < 0xC0) {
      keys.push_back(static_cast<uint16_t>(kExtendedScans[b - 0x80] << 8));
    } else if (b < 0xFF) {
      keys.push_back(static_cast<uint16_t>(0x2000 | (0x80 + b - 0xC0)));
    } else {
      keys.push_back(input.Word());
    }
  }
  return keys;
}

// Linear cell indices, row by row, as WriteAt runs on into the next row.
int Cell(int row, int column) { return (row - 1) * kColumns + column - 1; }

class Bench {
 public:
  explicit Bench(FuzzInput& input);
  void Run();

 private:
  uint16_t ReadKey();
  void CheckInField();
  void CheckMessage();
  void CheckOutside(bool escaped_number) const;
  void CheckEnd();
  const dovoze::platform::Cell& At(int cell) const { return cells_[cell]; }
  bool Drawn(int cell, uint8_t ch, uint8_t attr) const {
    return cell >= kCells || (At(cell).ch == ch && At(cell).attr == attr);
  }

  dovoze::sim::SimPc pc_;
  dovoze::Screen screen_{pc_};
  dovoze::FieldEditor editor_{screen_};
  const dovoze::platform::Cell* cells_ = pc_.TextBuffer(kColorSegment);

  Kind kind_ = Kind::Text;
  uint8_t trim_blanks_ = 0, ctrl_as_letter_ = 0;
  bool pointer_shown_ = false;
  uint8_t max_length_ = 0;
  int m_ = 0, w_ = 0, v_ = 0;  // M, FieldWidth, shown width
  uint8_t row_ = 1, column_ = 1;
  ShortString prompt_;
  uint8_t prompt_attr_ = 0, field_attr_ = 0, control_attr_ = 0;
  dovoze::platform::ScreenPosition saved_position_;
  uint16_t saved_shape_ = 0;
  ShortString initial_text_;
  int32_t low_ = 0, high_ = 0, initial_value_ = 0;
  std::vector<uint16_t> keys_;
  std::vector<dovoze::platform::Cell> snapshot_;

  std::size_t next_key_ = 0;
  int reads_after_keys_ = 0;
  bool message_shown_ = false;
  int help_calls_ = 0;
  uint8_t escaped_ = 0;
  ShortString text_;
  int32_t value_ = 0;

  int FieldColumn() const { return column_ + static_cast<int>(prompt_.size()); }
  int MessageWidth() const { return max_length_ + static_cast<int>(prompt_.size()) + 1; }
};

Bench::Bench(FuzzInput& input) {
  kind_ = static_cast<Kind>(input.Byte() % 3);
  const uint16_t options = input.Word();
  editor_.ForceUpperCase = Bit(options, 0);
  editor_.CursorToEnd = Bit(options, 1);
  editor_.TrimBlanks = trim_blanks_ = Bit(options, 2);
  editor_.StartInInsert = Bit(options, 3);
  editor_.ClearOnFirstChar = Bit(options, 4);
  editor_.MaskText = Bit(options, 5);
  editor_.CtrlAsLetter = ctrl_as_letter_ = Bit(options, 6);
  editor_.ExtraColumn = Bit(options, 7);
  editor_.ControlFollowKeys = Bit(options, 8);
  editor_.VisibleWidth = input.Byte();
  editor_.MaskChar = input.Byte();
  editor_.PadChar = input.Byte();

  // The field's geometry, kept within one row of the screen.
  max_length_ = input.Byte();
  if (kind_ != Kind::Text) max_length_ %= 81;
  m_ = std::min<int>(max_length_, 254);
  w_ = m_ + (editor_.ExtraColumn != 0 ? 1 : 0);
  const auto shown = [&] { return editor_.VisibleWidth >= 1 && editor_.VisibleWidth <= w_ - 1 ? editor_.VisibleWidth : w_; };
  if (shown() > kColumns) editor_.VisibleWidth = static_cast<uint8_t>(1 + editor_.VisibleWidth % kColumns);
  v_ = shown();
  const int cells = std::max(v_, 1);
  row_ = static_cast<uint8_t>(1 + input.Byte() % kRows);
  const uint8_t column_choice = input.Byte();
  prompt_ = ShortString(input.Text(input.Byte() % (kColumns + 1 - cells)));
  column_ = static_cast<uint8_t>(1 + column_choice % (kColumns + 1 - cells - static_cast<int>(prompt_.size())));
  prompt_attr_ = input.Byte();
  field_attr_ = input.Byte();
  control_attr_ = input.Byte();

  const uint8_t cursor_column = static_cast<uint8_t>(1 + input.Byte() % kColumns);
  const uint8_t cursor_row = static_cast<uint8_t>(1 + input.Byte() % kRows);
  const uint16_t shape = input.Word();
  switch (kind_) {
    case Kind::Text:
      initial_text_ = ShortString(input.Text(input.Byte()));
      break;
    case Kind::Number:
      low_ = input.Word();
      high_ = input.Word();
      initial_value_ = input.Word();
      break;
    case Kind::LongNumber:
      low_ = static_cast<int32_t>(input.Long());
      high_ = static_cast<int32_t>(input.Long());
      initial_value_ = static_cast<int32_t>(input.Long());
      break;
  }
  keys_ = Keys(input);

  pc_.SetMouse(Bit(options, 10));
  screen_.Start();
  screen_.StartMouse();
  editor_.InitFieldEditor();
  editor_.KeyReader = [this] { return ReadKey(); };
  if (Bit(options, 9)) {
    editor_.HelpTopic = kHelpTopic;
    editor_.HelpHandler = [this](uint8_t kind, uint32_t value, uint16_t topic) {
      Check(kind == 2 && value == 0 && topic == kHelpTopic);
      ++help_calls_;
    };
  }
  if (Bit(options, 11)) screen_.ShowMousePointer();
  pointer_shown_ = screen_.MousePointerShown != 0;
  pc_.SetShiftFlags(Bit(options, 12) ? 0x80 : 0);

  // A screen in which every cell differs from its neighbours.
  dovoze::platform::Cell* screen = pc_.TextBuffer(kColorSegment);
  for (int i = 0; i < kCells; ++i) screen[i] = {static_cast<uint8_t>(i * 31 + 7), static_cast<uint8_t>(i * 17 + 3)};
  snapshot_.assign(screen, screen + kCells);
  pc_.SetCursorPosition(dovoze::platform::ScreenPosition{cursor_column, cursor_row}.Bios());
  pc_.SetCursorShape(shape);
  screen_.SaveCursor(saved_position_, saved_shape_);
}

uint16_t Bench::ReadKey() {
  if (screen_.TrapBreak == 0) {
    CheckInField();
  } else {
    CheckMessage();
  }
  if (next_key_ < keys_.size()) return keys_[next_key_++];
  ++reads_after_keys_;
  Check(reads_after_keys_ <= kMostReadsAfterTheKeys);  // Esc ends every field
  return reads_after_keys_ == 1 ? kEnter : kEsc;
}

void Bench::CheckInField() {
  if (kind_ != Kind::Text) Check(editor_.TrimBlanks == 1 && editor_.CtrlAsLetter == 1);
  const auto [column, row] = pc_.Cursor();
  const int field = FieldColumn();
  Check(row == row_);
  Check(column >= field && column <= field + std::max(v_, 1) - 1);
  Check(std::find(std::begin(kFieldShapes), std::end(kFieldShapes), pc_.Shape()) != std::end(kFieldShapes));
  Check((screen_.MousePointerShown != 0) == pointer_shown_);
  CheckOutside(false);

  // Unscrolled, the extra column is always after the text, and a mask shows the length.
  if (v_ != w_) return;
  const int first = Cell(row_, field);
  if (editor_.ExtraColumn != 0) Check(Drawn(first + w_ - 1, editor_.PadChar, field_attr_));
  if (editor_.MaskText != 0 && editor_.MaskChar != editor_.PadChar) {
    int length = 0;
    while (length < w_ && Drawn(first + length, editor_.MaskChar, field_attr_)) ++length;
    Check(length <= m_);
    for (int i = length; i < w_; ++i) Check(Drawn(first + i, editor_.PadChar, field_attr_));
    Check(column - field + 1 <= length + 1);
  }
}

// Between two passes of a number field: its message over the prompt and field, the cursor
// back where it was.
void Bench::CheckMessage() {
  Check(kind_ != Kind::Text && MessageWidth() >= 33);
  message_shown_ = true;
  const ShortString message = dovoze::PadRight(ShortString(dovoze::InvalidNumberMessage), MessageWidth(), ' ');
  const int first = Cell(row_, column_);
  for (std::size_t i = 0; i < message.size(); ++i) {
    Check(Drawn(first + static_cast<int>(i), message[i], field_attr_));
  }
  Check(pc_.Cursor() == saved_position_);
  Check(pc_.Shape() == saved_shape_);
  Check((screen_.MousePointerShown != 0) == pointer_shown_);
  CheckOutside(false);
}

// Everything the field may write lies in one stretch from the prompt's first cell: the prompt
// and the shown cells, the message over them, the value written back after an escape.
void Bench::CheckOutside(bool escaped_number) const {
  int width = static_cast<int>(prompt_.size()) + v_;
  if (message_shown_) width = std::max(width, MessageWidth());
  if (escaped_number) {
    const int value_width = static_cast<int>(dovoze::DecimalText(initial_value_).size());
    width = std::max(width, static_cast<int>(prompt_.size()) + std::max<int>(max_length_, value_width));
  }
  const int from = Cell(row_, column_);
  const int to = std::min(kCells, from + width);
  Check(std::equal(cells_, cells_ + from, snapshot_.begin()));
  Check(std::equal(cells_ + to, cells_ + kCells, snapshot_.begin() + to));
}

void Bench::Run() {
  const dovoze::FieldLayout field{.prompt = prompt_, .row = row_, .column = column_, .max_length = max_length_,
                                  .prompt_attr = prompt_attr_, .field_attr = field_attr_,
                                  .control_attr = control_attr_};
  switch (kind_) {
    case Kind::Text:
      text_ = initial_text_;
      editor_.EditText(field, escaped_, text_);
      break;
    case Kind::Number: {
      uint16_t value = static_cast<uint16_t>(initial_value_);
      editor_.EditNumber(field, static_cast<uint16_t>(low_), static_cast<uint16_t>(high_), escaped_, value);
      value_ = value;
      break;
    }
    case Kind::LongNumber:
      value_ = initial_value_;
      editor_.EditLongNumber(field, low_, high_, escaped_, value_);
      break;
  }
  CheckEnd();
}

void Bench::CheckEnd() {
  Check(escaped_ <= 1);
  Check(pc_.Cursor() == saved_position_);
  Check(pc_.Shape() == saved_shape_);
  Check(screen_.TrapBreak == 1);
  Check((screen_.MousePointerShown != 0) == pointer_shown_);
  Check(editor_.TrimBlanks == trim_blanks_ && editor_.CtrlAsLetter == ctrl_as_letter_);
  CheckOutside(escaped_ == 1 && kind_ != Kind::Text);

  if (kind_ == Kind::Text) {
    Check(text_.size() <= static_cast<std::size_t>(m_));
    if (trim_blanks_ != 0) Check(text_ == dovoze::TrimSpaces(text_));
    if (escaped_ == 1) {
      const ShortString given = initial_text_.Left(static_cast<std::size_t>(m_));
      Check(text_ == (trim_blanks_ != 0 ? dovoze::TrimSpaces(given) : given));
    }
    return;
  }

  const int field = Cell(row_, FieldColumn());
  if (escaped_ == 1) {
    // The value it was given, in decimal, right-filled to the max length.
    Check(value_ == initial_value_);
    const ShortString shown = dovoze::PadRight(dovoze::DecimalText(initial_value_), max_length_, ' ');
    for (std::size_t i = 0; i < shown.size(); ++i) Check(Drawn(field + static_cast<int>(i), shown[i], field_attr_));
    return;
  }
  int32_t low = low_, high = high_;
  if (kind_ == Kind::Number && low == high) low = 0, high = 0xFFFF;
  if (low != high) Check(value_ >= low && value_ <= high);
  if (value_ != INT32_MIN) {
    Check(dovoze::ParseNumber(dovoze::DecimalText(value_)) == value_);
  } else {
    Check(dovoze::ParseNumber(ShortString("$80000000")) == value_);
  }
  // The text it accepted is the last drawing of the field: unscrolled and unmasked, read up to
  // a pad character that no number holds, it reads as the value.
  const std::string_view number_characters = "+-$0123456789ABCDEFabcdef ";
  if (v_ == w_ && editor_.MaskText == 0 && number_characters.find(static_cast<char>(editor_.PadChar)) == std::string_view::npos) {
    std::string accepted;
    for (int i = 0; i < w_ && field + i < kCells && At(field + i).ch != editor_.PadChar; ++i) {
      accepted += static_cast<char>(At(field + i).ch);
    }
    if (field + w_ <= kCells) Check(dovoze::ParseNumber(dovoze::TrimSpaces(ShortString(accepted))) == value_);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  Bench bench(input);
  bench.Run();
  return 0;
}
