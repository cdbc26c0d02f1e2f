/*
 * Runs prompted input fields on one screen line. EditText hands one field to a TextField and lets
 * it run to its end; the number fields loop over EditText with the number as text, and take it
 * over once AcceptedNumber agrees. They force two shared options on for the loop and put them back
 * after it. KeyReader must be set before a field is edited, as InitFieldEditor does.
 */
#include "editor/field_editor.h"

#include "editor/field_text.h"
#include "editor/text_field.h"

namespace dovoze {

void FieldEditor::InitFieldEditor() {
  KeyReader = [this] { return screen_.WaitForKey(); };
  HelpHandler = nullptr;
}

void FieldEditor::EditText(const FieldLayout& field, uint8_t& escaped, ShortString& text) {
  TextField(*this, screen_, field, escaped, text).Run();
}

void FieldEditor::EditLongNumber(const FieldLayout& layout, int32_t low, int32_t high,
                                 uint8_t& escaped, int32_t& value) {
  FieldLayout field = layout;
  // Equal attributes together with CtrlAsLetter make TextField refuse the literal key, so Ctrl+P
  // cannot bring control characters into a number.
  field.control_attr = field.field_attr;
  const ShortString& prompt = field.prompt;
  const uint8_t row = field.row, column = field.column, max_length = field.max_length;
  ShortString number = DecimalText(value);
  const bool mouse_was_shown = screen_.MousePointerShown != 0;
  const uint8_t saved_trim_blanks = TrimBlanks;
  const uint8_t saved_ctrl_as_letter = CtrlAsLetter;
  TrimBlanks = 1;
  CtrlAsLetter = 1;

  for (;;) {
    EditText(field, escaped, number);
    if (escaped == 1) {
      // An earlier round may have left a refused text in number, so the field is redrawn from
      // value.
      number = DecimalText(value);
      screen_.HideMousePointer();
      screen_.WriteAt(PadRight(number, max_length, ' '), row,
                      static_cast<uint8_t>(column + prompt.size()), field.field_attr);
      break;
    }
    if (std::optional<int32_t> parsed = AcceptedNumber(number, low, high)) {
      value = *parsed;
      break;
    }
    // Too narrow a line for the message: only the bell tells.
    std::size_t message_width = max_length + prompt.size() + 1;
    if (message_width >= 33) {
      screen_.HideMousePointer();
      screen_.WriteAt(PadRight(ShortString(InvalidNumberMessage), message_width, ' '), row, column,
                      field.field_attr);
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

void FieldEditor::EditNumber(const FieldLayout& field, uint16_t low, uint16_t high,
                             uint8_t& escaped, uint16_t& value) {
  // EditLongNumber takes any 32-bit number for equal bounds; without real ones -1 would be stored
  // as 65535.
  if (low == high) {
    low = 0;
    high = 0xFFFF;
  }
  int32_t wide = value;
  EditLongNumber(field, low, high, escaped, wide);
  value = static_cast<uint16_t>(wide & 0xFFFF);
}

}  // namespace dovoze
