// The driver: the main sequence, its failure messages, and the exit routine.
#include <string>
#include <string_view>

#include "installer/installer.h"

namespace dovoze {

namespace {

constexpr std::string_view kTargetName = "VOV.EXE";
constexpr std::string_view kNormalEnd = "DOVOZE ended normal !";
constexpr std::string_view kNotFound = "VOV.EXE not found on DOS path";
constexpr std::string_view kOpenError = "I/O error while opening VOV.EXE !";
constexpr std::string_view kNotRelease = "VOV.EXE is not release 8.01 !";
constexpr std::string_view kReadError = "I/O error while reading VOV.EXE !";
constexpr std::string_view kWriteError = "I/O error while writing VOV.EXE !";
constexpr std::string_view kCloseError = "I/O error while closing VOV.EXE !";

constexpr uint8_t kFinalRow = 23;

}  // namespace

void Installer::Beep() {
  screen_.StartTone(1500);
  screen_.DelayMs(300);
  screen_.StopTone();
}

void Installer::SaveAndHideCursor() {
  screen_.SaveCursor(SavedCursorPosition, SavedCursorShape);
  screen_.HideCursor();
}

void Installer::RestoreCursorAndAttribute() {
  screen_.RestoreCursor(SavedCursorPosition, SavedCursorShape);
  screen_.NormalAttribute();
}

void Installer::MainSequence() {
  screen_.DetectMultitasker = 1;
  screen_.ReinitScreen();
  if (screen_.MultitaskerActive) screen_.AvoidSnow = 0;
  SaveAndHideCursor();
  editor_.ForceUpperCase = 1;
  editor_.CursorToEnd = 0;
  editor_.TrimBlanks = 1;
  editor_.StartInInsert = 0;
  screen_.ClearScreen();
  DrawHeader();

  if (!files_.locator.FindOnPath(kTargetName, TargetPath)) FinishRun(kNotFound);
  files_.patch.TimestampMode = kTodayKeepTime;
  BlockPosition = files_.patch.OpenAndFind(TargetPath, TargetFile, BlockMarker.data(), BlockMarkerLength);
  if (files_.patch.FileError != 0) FinishRun(kOpenError);
  if (BlockPosition == 0) FinishRun(kNotRelease);
  files_.patch.ReadBlockAt(TargetFile, BlockPosition, BlockBuffer.Bytes(), BlockLength);
  if (files_.patch.FileError != 0) FinishRun(kReadError);
  RunDialogue();
  files_.patch.WriteBlockAt(TargetFile, BlockPosition, BlockBuffer.Bytes(), BlockLength);
  if (files_.patch.FileError != 0) FinishRun(kWriteError);
  files_.patch.ClosePatchFile(TargetFile);
  if (files_.patch.FileError != 0) FinishRun(kCloseError);
  FinishRun("");
}

void Installer::FinishRun(const ShortString& message) {
  RestoreCursorAndAttribute();
  screen_.MoveCursor(1, kFinalRow);
  ShortString line = message.empty() ? ShortString(kNormalEnd) : message;
  if (!message.empty()) Beep();
  // One write, so that a pending Ctrl-Break shows after the whole line and its line end.
  std::string text = line.str() + "\r\n";
  screen_.WriteStdout(text);
  pc_.Halt(0);
}

}  // namespace dovoze
