#pragma once
// The installer: the driver's main sequence and exit routine, and the dialogue that edits the
// configuration block between reading and writing it.
#include <array>
#include <cstdint>

#include "common/short_string.h"
#include "editor/field_editor.h"
#include "files/files.h"
#include "files/patch_file.h"
#include "installer/configuration_block.h"
#include "platform/pc.h"
#include "screen/screen.h"

namespace dovoze {

class Installer {
 public:
  Installer(platform::Pc& pc, Screen& screen, FieldEditor& editor, Files& files)
      : pc_(pc), screen_(screen), editor_(editor), files_(files) {}
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // The main sequence: from preparing the screen to the final line. Never returns.
  [[noreturn]] void MainSequence();
  // Restores cursor and attribute, writes the final line at row 23 and ends the program.
  [[noreturn]] void FinishRun(const ShortString& message);
  void RunDialogue();
  void Beep();

  // ---- Program-wide variables of the driver ----
  ShortString TargetPath;
  uint8_t Escaped = 0;
  PatchFile TargetFile;
  uint32_t BlockPosition = 0;
  ConfigurationBlock BlockBuffer{};
  platform::ScreenPosition SavedCursorPosition;
  uint16_t SavedCursorShape = 0;

 private:
  void SaveAndHideCursor();
  void RestoreCursorAndAttribute();
  void DrawHeader();
  // Asks a one-letter question, the field starting with default_answer, until one of the
  // accepted letters is given; returns it.
  uint8_t AskLetter(uint8_t row, const ShortString& prompt, std::string_view accepted,
                    const ShortString& default_answer);
  void AskTouch();
  void AskFlags();
  void AskErrorCycles();

  platform::Pc& pc_;
  Screen& screen_;
  FieldEditor& editor_;
  Files& files_;
};

}  // namespace dovoze
