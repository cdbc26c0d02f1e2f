#pragma once
// The field editor: prompted one-line input fields for text and numbers, driven by the key
// table, with the editor's program-wide options and hooks. One object per run.
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/short_string.h"
#include "editor/read_command.h"
#include "screen/screen.h"

namespace dovoze {

inline constexpr std::string_view InvalidNumberMessage = "Invalid number. Press any key...";

// Where a field stands and how it looks: the prompt at row and column, then room for
// max_length characters; the attributes of the prompt, of the text, and of control characters
// in the text.
struct FieldLayout {
  ShortString prompt;
  uint8_t row = 1;
  uint8_t column = 1;
  uint8_t max_length = 0;
  uint8_t prompt_attr = 0x07;
  uint8_t field_attr = 0x07;
  uint8_t control_attr = 0x07;  // the number fields show every character in field_attr
};

// Called for CmdHelp when installed: a kind byte, a 32-bit value and the help topic.
using HelpRoutine = std::function<void(uint8_t, uint32_t, uint16_t)>;

class FieldEditor {
 public:
  explicit FieldEditor(Screen& screen) : screen_(screen) {}
  FieldEditor(const FieldEditor&) = delete;
  FieldEditor& operator=(const FieldEditor&) = delete;

  // ---- Options: 0 off, anything else on; ControlFollowKeys converts only when it is 1 ----
  uint8_t ForceUpperCase = 0;
  uint8_t CursorToEnd = 1;
  uint8_t TrimBlanks = 1;
  uint8_t StartInInsert = 1;
  uint8_t VisibleWidth = 0;
  uint8_t ClearOnFirstChar = 1;
  uint8_t MaskText = 0;
  uint8_t MaskChar = 7;
  uint8_t CtrlAsLetter = 1;
  uint8_t PadChar = 0x20;
  uint8_t ExtraColumn = 1;
  uint8_t ControlFollowKeys = 1;

  // ---- Hooks and shared values ----
  KeyReaderRoutine KeyReader;
  HelpRoutine HelpHandler;  // empty: none
  uint16_t HelpTopic = 0;

  // Points KeyReader at the screen's WaitForKey and removes any help handler.
  void InitFieldEditor();

  // Edits text in a field after the prompt until it is accepted or abandoned; text is written
  // only at the end, escaped is 1 after an escape.
  void EditText(const FieldLayout& field, uint8_t& escaped, ShortString& text);

  // Edits a number until a well-formed one within low..high (any, when they are equal) is
  // accepted or the field is abandoned; value is unchanged after an escape.
  void EditLongNumber(const FieldLayout& field, int32_t low, int32_t high, uint8_t& escaped,
                      int32_t& value);
  // As EditLongNumber on 0..65535; equal bounds mean the whole range.
  void EditNumber(const FieldLayout& field, uint16_t low, uint16_t high, uint8_t& escaped,
                  uint16_t& value);

 private:
  Screen& screen_;
};

}  // namespace dovoze
