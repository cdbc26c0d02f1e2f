#pragma once
// The installer: the driver's main sequence and exit routine, and the dialogue that edits the
// configuration block between reading and writing it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/short_string.h"
#include "editor/field_editor.h"
#include "files/files.h"
#include "files/patch_file.h"
#include "installer/configuration_block.h"
#include "installer/run_request.h"
#include "platform/pc.h"
#include "screen/screen.h"

namespace dovoze {

// The file the search looks for.
inline constexpr std::string_view kTargetName = "VOV.EXE";

// Every way a run ends, each with its final line.
enum class Ending : uint8_t { Normal, NotFound, Open, NotRelease, Read, Write, Close, BackupExists, Backup };

class Installer {
 public:
  Installer(platform::Pc& pc, Screen& screen, FieldEditor& editor, Files& files, const RunRequest& request)
      : pc_(pc), screen_(screen), editor_(editor), files_(files), request_(request) {}
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // The main sequence of the run asked for: the dialogue from preparing the screen to the final
  // line, or --show or --set without the screen. Never returns.
  [[noreturn]] void MainSequence();
  // Restores cursor and attribute, writes the final line at row 23 and ends the program; with no
  // screen, a failure's line goes to standard error. After a failure, one more line there names
  // the file and why.
  [[noreturn]] void FinishRun(Ending ending);
  void RunDialogue();
  void Beep();

  // ---- Program-wide variables of the driver ----
  ShortString TargetPath;
  ShortString BackupPath;  // --backup: where the copy goes
  uint8_t Escaped = 0;
  PatchFile TargetFile;
  uint32_t BlockPosition = 0;
  ConfigurationBlock BlockBuffer{};
  platform::ScreenPosition SavedCursorPosition;
  uint16_t SavedCursorShape = 0;

 private:
  [[noreturn]] void DialogueSequence();
  [[noreturn]] void ShowSequence();
  [[noreturn]] void SetSequence();
  // The steps every run shares, each ending the run with its line when it fails.
  void FindTarget();
  void OpenTarget();  // opens it with the file layer's FileMode, finds and reads the block
  void CheckBackupName();
  void SaveBackup();
  void WriteTarget();  // writes the block back and closes the file
  // --set: the answers given, and what Enter keeps for the others.
  void ApplyGivenSettings();
  // What stderr says after a failure: the file (or the places searched) and why.
  std::string FailureDetail(Ending ending);
  std::string ShownName(const ShortString& dos_path);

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
  const RunRequest& request_;
  std::string failure_reason_;  // the machine's reason for the step that failed
};

}  // namespace dovoze
