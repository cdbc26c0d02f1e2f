#pragma once
// One open text field, from drawing its prompt to its result.
#include <cstdint>

#include "common/short_string.h"
#include "screen/screen.h"

namespace dovoze {

class FieldEditor;
struct FieldLayout;

// One open field: its text, cursor and view, and what it restores when it ends. Positions are
// 1-based text positions, as the cursor counts them.
class TextField {
 public:
  TextField(FieldEditor& editor, Screen& screen, const FieldLayout& field, uint8_t& escaped,
            ShortString& text);

  // Edits until the text is accepted or abandoned; the caller's text is written only then.
  void Run();

 private:
  void Start();
  void Step();
  void Finish();
  uint8_t ReadLiteral(uint16_t& key);
  void CarryOut(uint8_t command, uint8_t ch);
  void PutChar(uint8_t ch);
  void WordLeft();
  void WordRight();
  void Backspace();
  void DeleteWord();
  void TakeGivenText();
  int StartCursor() const;
  void SetInsertMode(bool on);
  void ShowModeCursor();
  void ClampAndScroll();
  void Draw();
  void WriteCell(int column, uint8_t ch, uint8_t attr);

  int Length() const { return static_cast<int>(working_.size()); }
  uint8_t At(int position) const { return working_[static_cast<std::size_t>(position - 1)]; }

  FieldEditor& editor_;
  Screen& screen_;
  const ShortString prompt_;
  const uint8_t row_;
  const uint8_t column_;
  const int max_length_;  // M
  const uint8_t prompt_attr_, field_attr_, control_attr_;
  uint8_t& escaped_;
  ShortString& text_;

  int field_width_ = 0;  // W
  int shown_width_ = 0;  // V
  int field_column_ = 0;
  ShortString working_;
  int cursor_ = 1;
  int scroll_ = 0;
  bool insert_ = false;
  bool first_command_ = true;
  bool done_ = false;
  platform::ScreenPosition saved_position_;
  uint16_t saved_shape_ = 0;
  uint8_t saved_trap_break_ = 0;
  bool mouse_was_shown_ = false;
};

}  // namespace dovoze
