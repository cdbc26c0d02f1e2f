/*
 * Runs one input field from prompt to result. Run calls Start once, then Step until done_ is set,
 * then Finish. Each Step brings the cursor into range, draws, reads a command and changes
 * working_, the edited copy; the caller's text is written in Finish. Positions in cursor_ count
 * from 1 and may stand one past the last character, while ShortString counts from 0, hence the
 * many cursor_ - 1. scroll_ is the number of characters hidden on the left.
 */
#include "editor/text_field.h"

#include <algorithm>

#include "editor/field_editor.h"
#include "editor/field_text.h"
#include "editor/key_table.h"
#include "editor/read_command.h"
#include "editor/upper_case.h"

namespace dovoze {

namespace {

// One below the short string's capacity, so with the extra column the cursor still ends at 255.
constexpr uint8_t kLongestField = 254;
constexpr uint8_t kSpace = 0x20;

}  // namespace

TextField::TextField(FieldEditor& editor, Screen& screen, const FieldLayout& field, uint8_t& escaped,
                     ShortString& text)
    : editor_(editor), screen_(screen), prompt_(field.prompt), row_(field.row), column_(field.column),
      max_length_(std::min(field.max_length, kLongestField)), prompt_attr_(field.prompt_attr),
      field_attr_(field.field_attr), control_attr_(field.control_attr), escaped_(escaped), text_(text) {}

int TextField::StartCursor() const { return editor_.CursorToEnd != 0 ? Length() + 1 : 1; }

void TextField::Run() {
  Start();
  while (!done_) Step();
  Finish();
}

void TextField::Start() {
  field_width_ = max_length_ + (editor_.ExtraColumn != 0 ? 1 : 0);
  int visible = editor_.VisibleWidth;
  // VisibleWidth counts only when narrower than the field: with 20 characters and the extra
  // column, 1 to 20 are used, while 0 or 21 shows all 21 cells.
  shown_width_ = visible >= 1 && visible <= field_width_ - 1 ? visible : field_width_;

  screen_.SaveCursor(saved_position_, saved_shape_);
  saved_trap_break_ = screen_.TrapBreak;
  screen_.TrapBreak = 0;
  escaped_ = 0;
  scroll_ = 0;

  mouse_was_shown_ = screen_.MousePointerShown != 0;
  screen_.HideMousePointer();
  screen_.WriteAt(prompt_, row_, column_, prompt_attr_);
  if (mouse_was_shown_) screen_.ShowMousePointer();

  field_column_ = column_ + static_cast<int>(prompt_.size());
  working_ = text_.Left(static_cast<std::size_t>(max_length_));
  cursor_ = StartCursor();
  first_command_ = true;
  SetInsertMode(editor_.StartInInsert != 0);
}

void TextField::Step() {
  ClampAndScroll();
  Draw();
  screen_.PlaceCursor(static_cast<uint8_t>(field_column_ + cursor_ - 1 - scroll_), row_);

  uint16_t key = 0;
  uint8_t command = ReadCommand(KeyTable, editor_.KeyReader, key, editor_.ControlFollowKeys);
  // A literal replaces key, so ch must be taken after this; it also becomes CmdChar and is
  // upper-cased like typed text.
  if (command == CmdLiteral) command = ReadLiteral(key);
  uint8_t ch = static_cast<uint8_t>(key & 0xFF);
  if (command == CmdChar && editor_.ForceUpperCase != 0) ch = UpperCase437(ch);

  if (first_command_) {
    // Any first command clears the flag, so after a cursor key typing edits the text instead of
    // replacing it.
    first_command_ = false;
    if (editor_.ClearOnFirstChar != 0 && command == CmdChar) {
      working_ = ShortString();
      cursor_ = 1;
      scroll_ = 0;
    }
  }
  CarryOut(command, ch);
}

void TextField::Finish() {
  ClampAndScroll();
  // Drawn before the trimming, so the screen keeps showing the spaces that the result loses.
  Draw();
  text_ = editor_.TrimBlanks != 0 ? TrimSpaces(working_) : working_;
  screen_.TrapBreak = saved_trap_break_;
  screen_.RestoreCursor(saved_position_, saved_shape_);
  if (mouse_was_shown_) {
    screen_.ShowMousePointer();
  } else {
    screen_.HideMousePointer();
  }
}

// The key after Ctrl+P goes into the text as it is, unless control characters would look like
// the text's own.
uint8_t TextField::ReadLiteral(uint16_t& key) {
  if (control_attr_ == field_attr_ && editor_.CtrlAsLetter != 0) return CmdNone;
  screen_.BlockCursor();
  // The table is not asked, so even Enter arrives here as the character 0x0D.
  key = editor_.KeyReader();
  ShowModeCursor();
  return CmdChar;
}

void TextField::CarryOut(uint8_t command, uint8_t ch) {
  if (ExitCommands.Contains(command)) command = CmdAccept;
  switch (command) {
    case CmdChar: PutChar(ch); break;
    case CmdAccept: done_ = true; break;
    // The given text goes back into working_ because Finish writes working_ out after an escape as
    // well.
    case CmdEscape: TakeGivenText(); escaped_ = 1; done_ = true; break;
    case CmdRestore: TakeGivenText(); break;
    case CmdHome: cursor_ = 1; break;
    case CmdEnd: cursor_ = Length() + 1; break;
    case CmdLeft: if (cursor_ > 1) --cursor_; break;
    case CmdRight: if (cursor_ <= Length()) ++cursor_; break;
    case CmdWordLeft: WordLeft(); break;
    case CmdWordRight: WordRight(); break;
    case CmdBackspace: Backspace(); break;
    case CmdDelete: if (cursor_ <= Length()) working_.Erase(static_cast<std::size_t>(cursor_ - 1), 1); break;
    case CmdDeleteToEnd: working_.Truncate(static_cast<std::size_t>(cursor_ - 1)); break;
    case CmdDeleteToStart: working_.Erase(0, static_cast<std::size_t>(cursor_ - 1)); cursor_ = 1; break;
    case CmdDeleteLine: working_ = ShortString(); cursor_ = 1; break;
    case CmdDeleteWord: DeleteWord(); break;
    case CmdToggleInsert: SetInsertMode(!insert_); break;
    case CmdHelp: if (editor_.HelpHandler) editor_.HelpHandler(2, 0, editor_.HelpTopic); break;
    default: break;  // CmdNone, CmdLiteral refused, and the numbers without a meaning
  }
}

void TextField::PutChar(uint8_t ch) {
  if (insert_) {
    if (Length() >= max_length_) return;
    working_.Insert(static_cast<std::size_t>(cursor_ - 1), ch);
  } else {
    // In overwrite mode the extra column takes no character; at the end of a shorter text the
    // character is appended.
    if (cursor_ > max_length_) return;
    if (cursor_ == Length() + 1) {
      working_.Append(ch);
    } else {
      working_[static_cast<std::size_t>(cursor_ - 1)] = ch;
    }
  }
  ++cursor_;
}

// In "ab cd" the cursor goes from 6 to 4 and from 4 to 1. The loops may end at 0, before the first
// character, and the last step brings that back to 1.
void TextField::WordLeft() {
  if (cursor_ > 1) --cursor_;
  while (cursor_ >= 1 && (cursor_ > Length() || At(cursor_) == kSpace)) --cursor_;
  while (cursor_ >= 1 && At(cursor_) != kSpace) --cursor_;
  ++cursor_;
}

void TextField::WordRight() {
  if (cursor_ <= Length()) ++cursor_;
  while (cursor_ <= Length() && At(cursor_) != kSpace) ++cursor_;
  while (cursor_ <= Length() && At(cursor_) == kSpace) ++cursor_;
}

void TextField::Backspace() {
  if (cursor_ <= 1) return;
  --cursor_;
  working_.Erase(static_cast<std::size_t>(cursor_ - 1), 1);
  // Keeps the window from running past the shortened text: with 10 cells and scroll_ 5, going from
  // 15 to 14 characters sets scroll_ to 4.
  if (scroll_ > 0 && scroll_ + shown_width_ >= Length()) --scroll_;
}

// The word at the cursor and the spaces after it.
void TextField::DeleteWord() {
  if (cursor_ > Length()) return;
  // From the a in "ab cd", end stops at 4 and "ab " goes; from a space, just the spaces go.
  int end = cursor_;
  if (At(end) != kSpace) {
    while (end <= Length() && At(end) != kSpace) ++end;
  }
  while (end <= Length() && At(end) == kSpace) ++end;
  working_.Erase(static_cast<std::size_t>(cursor_ - 1), static_cast<std::size_t>(end - cursor_));
}

void TextField::TakeGivenText() {
  working_ = text_.Left(static_cast<std::size_t>(max_length_));
  cursor_ = StartCursor();
}

void TextField::SetInsertMode(bool on) {
  insert_ = on;
  ShowModeCursor();
  screen_.SetInsertState(on);
}

void TextField::ShowModeCursor() {
  if (insert_) {
    screen_.HalfBlockCursor();
  } else {
    screen_.UnderlineCursor();
  }
}

void TextField::ClampAndScroll() {
  // Without the extra column a field of length 0 has no cell at all; its cursor stays on
  // position 1, just after the prompt, and nothing is shown.
  int last = editor_.ExtraColumn != 0 ? max_length_ + 1 : std::max(max_length_, 1);
  if (cursor_ > last) cursor_ = last;
  if (shown_width_ == 0) {
    scroll_ = 0;
  } else if (cursor_ > scroll_ + shown_width_) {
    // The cursor lands on the last cell: 15 with 10 cells gives scroll_ 5 and shows 6 to 15.
    scroll_ = cursor_ - shown_width_;
  } else if (cursor_ < scroll_ + 1) {
    scroll_ = cursor_ - 1;
  }
}

void TextField::Draw() {
  bool mouse_shown = screen_.MousePointerShown != 0;
  screen_.HideMousePointer();
  for (int i = 1; i <= shown_width_; ++i) {
    int column = field_column_ + i - 1;
    if (editor_.MaskText != 0) {
      WriteCell(column, i <= Length() ? editor_.MaskChar : editor_.PadChar, field_attr_);
      continue;
    }
    int position = i + scroll_;
    if (position > Length()) {
      WriteCell(column, editor_.PadChar, field_attr_);
      continue;
    }
    uint8_t ch = At(position);
    if (ch < 0x20) {
      // Code 0x01 shows as A; the attribute is what sets it apart from a real A.
      WriteCell(column, editor_.CtrlAsLetter != 0 ? static_cast<uint8_t>(ch + 0x40) : ch, control_attr_);
    } else {
      WriteCell(column, ch, field_attr_);
    }
  }
  if (mouse_shown) screen_.ShowMousePointer();
}

void TextField::WriteCell(int column, uint8_t ch, uint8_t attr) {
  ShortString cell;
  cell.Append(ch);
  screen_.WriteAt(cell, row_, static_cast<uint8_t>(column), attr);
}

}  // namespace dovoze
