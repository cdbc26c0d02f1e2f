// The driver: the main sequence of each kind of run, the steps they share, their failure
// messages, and the exit routine.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "files/backup_copy.h"
#include "files/path_parts.h"
#include "installer/exit_codes.h"
#include "installer/installer.h"
#include "platform/dos_errors.h"

namespace dovoze {

namespace {

struct EndingText {
  Ending ending;
  std::string_view line;    // the final line
  uint8_t script_exit;      // the exit code of --show and --set
  std::string_view reason;  // why, when the machine does not say
};

// TextOf uses the value of an Ending as the index, so the rows must stand in the order of the
// enum. A new Ending needs a row at its own position and a larger array size.
constexpr std::array<EndingText, 9> kEndings = {{
    {Ending::Normal, "DOVOZE ended normal !", exit_code::kDone, ""},
    {Ending::NotFound, "VOV.EXE not found on DOS path", exit_code::kNotFound, "cannot be opened for reading"},
    {Ending::Open, "I/O error while opening VOV.EXE !", exit_code::kOpen, "cannot be opened"},
    {Ending::NotRelease, "VOV.EXE is not release 8.01 !", exit_code::kNotRelease,
     "holds no configuration block of release 8.01"},
    {Ending::Read, "I/O error while reading VOV.EXE !", exit_code::kRead, "the block runs past the end of the file"},
    {Ending::Write, "I/O error while writing VOV.EXE !", exit_code::kWrite,
     "the block could not be written whole (a full disk?); nothing of it was stored"},
    {Ending::Close, "I/O error while closing VOV.EXE !", exit_code::kClose, "cannot be closed"},
    {Ending::BackupExists, "VOV.EXE.orig exists already !", exit_code::kBackupExists,
     "exists already; nothing was changed"},
    {Ending::Backup, "I/O error while saving VOV.EXE.orig !", exit_code::kBackup,
     "the copy cannot be made; nothing was changed"},
}};

const EndingText& TextOf(Ending ending) { return kEndings[static_cast<std::size_t>(ending)]; }

constexpr uint8_t kFinalRow = 23;

constexpr bool EndingsInOrder() {
  for (std::size_t i = 0; i < kEndings.size(); ++i) {
    if (kEndings[i].ending != static_cast<Ending>(i)) return false;
  }
  return true;
}
// Two rows swapped by mistake stop the build here instead of pairing an ending with another one's
// text and exit code.
static_assert(EndingsInOrder());

}  // namespace

void Installer::Beep() {
  screen_.StartTone(1500);
  screen_.DelayMs(300);
  screen_.StopTone();
}

// Saving comes first; the other way round, the hidden cursor would be what is saved and later
// restored.
void Installer::SaveAndHideCursor() {
  screen_.SaveCursor(SavedCursorPosition, SavedCursorShape);
  screen_.HideCursor();
}

void Installer::RestoreCursorAndAttribute() {
  screen_.RestoreCursor(SavedCursorPosition, SavedCursorShape);
  screen_.NormalAttribute();
}

void Installer::MainSequence() {
  switch (request_.mode) {
    case RunMode::Dialogue: DialogueSequence();
    case RunMode::Show: ShowSequence();
    case RunMode::Set: SetSequence();
  }
  DialogueSequence();
}

// The cursor is saved before the first step that can fail, because FinishRun restores it on an
// interactive run whichever step ended it.
void Installer::DialogueSequence() {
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

  FindTarget();
  files_.patch.TimestampMode = kTodayKeepTime;
  OpenTarget();
  // Refused now rather than after five answers; the copy itself waits for the last of them.
  if (request_.backup) CheckBackupName();
  RunDialogue();
  // The copy is made from the open target before the write, so it holds the block as it was.
  if (request_.backup) SaveBackup();
  WriteTarget();
  FinishRun(Ending::Normal);
}

// The same steps without the screen. Nothing waits for a person between opening and copying, so
// the backup name is checked only inside SaveBackup.
void Installer::SetSequence() {
  FindTarget();
  files_.patch.TimestampMode = kTodayKeepTime;
  OpenTarget();
  ApplyGivenSettings();
  if (request_.backup) SaveBackup();
  WriteTarget();
  FinishRun(Ending::Normal);
}

// ---- The steps -------------------------------------------------------------------------------

// A file named is the one candidate of a search: one that cannot be read is not there.
void Installer::FindTarget() {
  // Drops a reason left by an earlier step, so that the one taken after a failure belongs to this
  // search. The later steps begin the same way.
  pc_.TakeFailureReason();
  const bool found = request_.file ? files_.locator.FileExists(*request_.file)
                                   : files_.locator.FindOnPath(kTargetName, TargetPath);
  // Set before the failure is handled, since FailureDetail names the file from TargetPath.
  if (request_.file) TargetPath = *request_.file;
  if (!found) {
    // After a search the reason stays empty: it could speak for one candidate only, and
    // FailureDetail lists the directories tried instead.
    failure_reason_ = request_.file ? pc_.TakeFailureReason() : "";
    FinishRun(Ending::NotFound);
  }
}

// Leaves the target open, with BlockPosition and BlockBuffer set for the steps that follow. The
// steps rely on FinishRun not coming back: after a failed open, the code below would go on to
// read.
void Installer::OpenTarget() {
  pc_.TakeFailureReason();
  BlockPosition = files_.patch.OpenAndFind(TargetPath, TargetFile, BlockMarker.data(), BlockMarkerLength);
  if (files_.patch.FileError != 0) {
    failure_reason_ = files_.patch.FileError == kNoHeap ? "out of memory" : pc_.TakeFailureReason();
    FinishRun(Ending::Open);
  }
  // Position 0 means that the marker was not found, which is told apart from an I/O error by
  // FileError being 0.
  if (BlockPosition == 0) FinishRun(Ending::NotRelease);
  files_.patch.ReadBlockAt(TargetFile, BlockPosition, BlockBuffer.Bytes(), BlockLength);
  if (files_.patch.FileError != 0) {
    // A short read is no failure of the machine, so the reason stays empty and the table's own
    // text about the end of the file is shown.
    if (files_.patch.FileError != kShortRead) failure_reason_ = pc_.TakeFailureReason();
    FinishRun(Ending::Read);
  }
}

void Installer::CheckBackupName() {
  BackupPath = TargetPath;
  BackupPath.Append(kBackupEnding);
  // Append stops at the capacity of 255, and the sizes show it: a path of 252 with an ending of 5
  // should give 257 but gives 255. A cut name would belong to some other file.
  if (BackupPath.size() != TargetPath.size() + kBackupEnding.size()) FinishRun(Ending::Backup);
  if (!pc_.NativeNames(BackupPath.view()).empty()) FinishRun(Ending::BackupExists);
}

// Checks the name again, because the file may have appeared while the questions were being
// answered. One that appears even later is reported by the copy as kFileExists and ends the run in
// the same way.
void Installer::SaveBackup() {
  CheckBackupName();
  pc_.TakeFailureReason();
  const uint16_t error = CopyToNewFile(pc_, files_.io, TargetFile, BackupPath);
  if (error == platform::dos_error::kFileExists) FinishRun(Ending::BackupExists);
  if (error != 0) {
    failure_reason_ = error == kNoHeap ? "out of memory" : pc_.TakeFailureReason();
    FinishRun(Ending::Backup);
  }
}

void Installer::WriteTarget() {
  pc_.TakeFailureReason();
  // Writes as many bytes as were read, at the same position, so the block is replaced in place.
  files_.patch.WriteBlockAt(TargetFile, BlockPosition, BlockBuffer.Bytes(), BlockLength);
  if (files_.patch.FileError != 0) {
    failure_reason_ = pc_.TakeFailureReason();
    FinishRun(Ending::Write);
  }
  files_.patch.ClosePatchFile(TargetFile);
  if (files_.patch.FileError != 0) {
    failure_reason_ = pc_.TakeFailureReason();
    FinishRun(Ending::Close);
  }
}

// ---- The end ---------------------------------------------------------------------------------

std::string Installer::ShownName(const ShortString& dos_path) {
  std::vector<std::string> names = pc_.NativeNames(dos_path.view());
  return names.empty() ? pc_.NativePath(dos_path.view()) : names.front();
}

std::string Installer::FailureDetail(Ending ending) {
  const EndingText& text = TextOf(ending);
  const std::string reason = failure_reason_.empty() ? std::string(text.reason) : failure_reason_;
  if (ending == Ending::NotFound && !request_.file) {
    std::string places;
    files_.locator.ForEachCandidate(kTargetName, [&](const ShortString& candidate) {
      places += (places.empty() ? "" : ", ") + pc_.NativePath(DirectoryPart(candidate).view());
      // Answering false keeps the walk going to its end, so the message lists the directories in
      // the order FindOnPath tried them.
      return false;
    });
    return places.empty() ? "no directory to look in for VOV.EXE (none beside dovoze, and PATH names none)"
                          : "no VOV.EXE to read in " + places;
  }
  // CheckBackupName sets BackupPath before either of these endings can arise.
  if (ending == Ending::BackupExists || ending == Ending::Backup) return ShownName(BackupPath) + ": " + reason;
  return ShownName(TargetPath) + ": " + reason;
}

void Installer::FinishRun(Ending ending) {
  const EndingText& text = TextOf(ending);
  const bool failed = ending != Ending::Normal;
  std::string detail;
  if (failed) detail = "dovoze: " + FailureDetail(ending) + "\n";
  if (!Interactive(request_)) {
    if (failed) pc_.StandardError("dovoze: " + std::string(text.line) + "\n" + detail);
    // Halt must not return, or a run without a screen would go on to the screen calls below.
    pc_.Halt(text.script_exit);
  }
  RestoreCursorAndAttribute();
  screen_.MoveCursor(1, kFinalRow);
  if (failed) Beep();
  if (failed) pc_.StandardError(detail);
  // One write, so that a pending Ctrl-Break shows after the whole line and its line end.
  screen_.WriteStdout(std::string(text.line) + "\r\n");
  pc_.Halt(0);
}

}  // namespace dovoze
