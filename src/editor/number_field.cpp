/*
 * Edits a number as text until it is accepted or the field is escaped. EditLongNumber turns the
 * value into decimal, lets EditText change it, and reads it back with ParseNumber; a refused text
 * stays in place for the next round. TrimBlanks and CtrlAsLetter are shared with EditText, so they
 * are saved, set for the loop and restored after it. EditNumber runs the same loop on a 32-bit
 * copy of a 16-bit value.
 */
#include "editor/number_field.h"

#include <string>

#include "editor/field_editor.h"

namespace dovoze {

namespace {

std::optional<uint8_t> DigitValue(uint8_t ch, uint8_t base) {
  uint8_t digit = 0xFF;
  if (ch >= '0' && ch <= '9') digit = static_cast<uint8_t>(ch - '0');
  if (ch >= 'A' && ch <= 'F') digit = static_cast<uint8_t>(ch - 'A' + 10);
  if (ch >= 'a' && ch <= 'f') digit = static_cast<uint8_t>(ch - 'a' + 10);
  if (digit >= base) return std::nullopt;
  return digit;
}

// The digits from index i to the end as a 32-bit pattern; none for a bad digit, no digits,
// or a number too large.
std::optional<uint32_t> ParseDigits(std::string_view text, std::size_t i, uint8_t base) {
  constexpr uint32_t kDecimalLimit = 0x80000000u;  // 2^31: the magnitude must stay below
  // Refuses an empty text, a lone sign and a lone "$", which would otherwise read as 0.
  if (i >= text.size()) return std::nullopt;
  uint32_t bits = 0;
  for (; i < text.size(); ++i) {
    std::optional<uint8_t> digit = DigitValue(static_cast<uint8_t>(text[i]), base);
    if (!digit) return std::nullopt;
    if (base == 16) {
      // Leading zeros do not count: "$000000001" is 1, while "$100000000" is refused at its ninth
      // digit because the 1 already sits in the top four bits.
      if ((bits >> 28) != 0) return std::nullopt;  // a set bit would be shifted out
      bits = bits << 4 | *digit;
    } else {
      uint64_t next = uint64_t{bits} * 10 + *digit;
      // The sign is not known here, so 2147483648 is refused even after a minus; "-2147483647" is
      // the lowest decimal.
      if (next >= kDecimalLimit) return std::nullopt;
      bits = static_cast<uint32_t>(next);
    }
  }
  return bits;
}

}  // namespace

std::optional<int32_t> ParseNumber(const ShortString& text) {
  std::string_view view = text.view();
  std::size_t i = 0;
  bool negative = false;
  if (i < view.size() && (view[i] == '+' || view[i] == '-')) {
    negative = view[i] == '-';
    ++i;
  }
  std::optional<uint32_t> bits;
  if (i < view.size() && view[i] == '$') {
    bits = ParseDigits(view, i + 1, 16);
  } else {
    bits = ParseDigits(view, i, 10);
  }
  if (!bits) return std::nullopt;
  // Negated on 32 bits, so that "-$80000000" wraps as the hardware would.
  return static_cast<int32_t>(negative ? 0u - *bits : *bits);
}

ShortString DecimalText(int32_t value) { return ShortString(std::to_string(value)); }

ShortString PadRight(const ShortString& text, std::size_t length, uint8_t fill) {
  ShortString padded = text;
  while (padded.size() < length && padded.size() < ShortString::kCapacity) padded.Append(fill);
  return padded;
}

void FieldEditor::EditLongNumber(const ShortString& prompt, uint8_t row, uint8_t column,
                                 uint8_t max_length, uint8_t prompt_attr, uint8_t field_attr,
                                 int32_t low, int32_t high, uint8_t& escaped, int32_t& value) {
  const ShortString prompt_copy = prompt;
  ShortString number = DecimalText(value);
  const bool mouse_was_shown = screen_.MousePointerShown != 0;
  const uint8_t saved_trim_blanks = TrimBlanks;
  const uint8_t saved_ctrl_as_letter = CtrlAsLetter;
  // ParseNumber refuses spaces, so EditText has to trim them.
  TrimBlanks = 1;
  CtrlAsLetter = 1;

  for (;;) {
    EditText(prompt_copy, row, column, max_length, prompt_attr, field_attr, field_attr, escaped,
             number);
    if (escaped == 1) {
      number = DecimalText(value);
      screen_.HideMousePointer();
      screen_.WriteAt(PadRight(number, max_length, ' '), row,
                      static_cast<uint8_t>(column + prompt_copy.size()), field_attr);
      break;
    }
    std::optional<int32_t> parsed = ParseNumber(number);
    // Both bounds are included; equal bounds switch the check off.
    if (parsed && (low == high || (*parsed >= low && *parsed <= high))) {
      value = *parsed;
      break;
    }
    // Too narrow a line for the message: only the bell tells.
    std::size_t message_width = max_length + prompt_copy.size() + 1;
    // The message has 32 characters, and the width is the prompt, the field and one more column: a
    // prompt of 12 and a field of 20 give 33, just enough.
    if (message_width >= 33) {
      screen_.HideMousePointer();
      screen_.WriteAt(PadRight(ShortString(InvalidNumberMessage), message_width, ' '), row, column,
                      field_attr);
      if (mouse_was_shown) screen_.ShowMousePointer();
      KeyReader();
    } else {
      screen_.WriteStdout("\x07");
    }
  }

  if (mouse_was_shown) {
    screen_.ShowMousePointer();
  } else {
    screen_.HideMousePointer();
  }
  TrimBlanks = saved_trim_blanks;
  CtrlAsLetter = saved_ctrl_as_letter;
}

void FieldEditor::EditNumber(const ShortString& prompt, uint8_t row, uint8_t column,
                             uint8_t max_length, uint8_t prompt_attr, uint8_t field_attr,
                             uint16_t low, uint16_t high, uint8_t& escaped, uint16_t& value) {
  if (low == high) {
    low = 0;
    high = 0xFFFF;
  }
  int32_t wide = value;
  EditLongNumber(prompt, row, column, max_length, prompt_attr, field_attr, low, high, escaped, wide);
  // Nothing is lost here: an accepted number lies within 0..65535, and after an escape wide still
  // holds the old value.
  value = static_cast<uint16_t>(wide & 0xFFFF);
}

}  // namespace dovoze
