// dovoze.exe under Wine in a terminal: the header cell by cell with its colours, whole dialogues
// typed key by key on real files on drives C: and Z:, Ctrl-C in a field and in a beep, the failure
// lines on real files, PATH with drive letters, and the console it needs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/command_run.h"
#include "e2e/dialogue_checks.h"
#include "e2e_win/wine_run.h"

namespace dovoze::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kCyan = 0x03;
constexpr int kLightCyan = 0x0B;
constexpr int kLightGrey = 0x07;
constexpr int kWhite = 0x0F;
// Wine's console draws the normal attribute in the terminal's own colours.
constexpr int kConsoleDefault = kLightGrey;

constexpr int kBlockAt = 9000;
constexpr int kFieldsAt = kBlockAt + 9;
constexpr const char* kOldStamp = "2020-05-06 14:32:10";
constexpr std::string_view kNotFound = "VOV.EXE not found on DOS path";

struct CellRun {
  int row;
  int column;
  std::u32string text;
  int attr;
};

std::u32string Repeated(char32_t c, int count) { return std::u32string(static_cast<std::size_t>(count), c); }

std::vector<CellRun> HeaderRuns() {
  const std::u32string rising = U"░░░▒▒▒▓▓▓", falling = U"▓▓▓▒▒▒░░░";
  return {
      {1, 1, U"╒" + Repeated(U'═', 78) + U"╕", kCyan},
      {2, 1, U"│", kCyan},
      {2, 80, U"│", kCyan},
      {3, 1, U"│", kCyan},
      {3, 80, U"│", kCyan},
      {4, 1, U"╘" + Repeated(U'═', 78) + U"╛", kCyan},
      {2, 2, rising, kCyan},
      {3, 2, rising, kCyan},
      {2, 12, U"DOVOZE  V 8.01  Orvel Datestamp  Installation program", kLightCyan},
      {2, 71, falling, kCyan},
      {3, 71, falling, kCyan},
  };
}

class WindowsConsole : public WineRun {
 protected:
  // A sample VOV.EXE at path with the block at kBlockAt and an old stamp.
  void PlaceTarget(const fs::path& path, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = {"--offset", std::to_string(kBlockAt), "--stamp", kOldStamp};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    PlaceSampleAt(path, arguments);
    original_ = ReadWholeFile(path);
    ASSERT_FALSE(original_.empty());
  }

  void ExpectCells(const CellRun& cells) {
    for (std::size_t i = 0; i < cells.text.size(); ++i) {
      const int column = cells.column + static_cast<int>(i);
      EXPECT_EQ(screen().Char(cells.row, column), cells.text[i]) << screen().Describe(cells.row, column);
      if (cells.text[i] != U' ') {
        EXPECT_EQ(screen().Attr(cells.row, column, kConsoleDefault), cells.attr) << screen().Describe(cells.row, column);
      }
    }
  }

  void ExpectFinalLine(std::string_view line, int code) {
    EXPECT_EQ(screen().Text(23, 1, 80), std::string(line) + std::string(80 - line.size(), ' ')) << Diagnostics();
    EXPECT_EQ(screen().Attr(23, 1, kConsoleDefault), kLightGrey) << screen().Describe(23, 1);
    EXPECT_TRUE(run().Status().exited) << Diagnostics();
    EXPECT_EQ(run().Status().code, code) << Diagnostics();
    EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{}) << "the terminal was not given back";
  }

  void ExpectOnlySettingsBecame(const fs::path& path, const std::string& want) {
    std::string now = ReadWholeFile(path);
    ASSERT_EQ(now.size(), original_.size()) << "the file changed its length";
    EXPECT_EQ(Hex(now.substr(kFieldsAt, 8)), want);
    EXPECT_EQ(now.substr(0, kFieldsAt), original_.substr(0, kFieldsAt)) << "bytes before the settings changed";
    EXPECT_EQ(now.substr(kFieldsAt + 8), original_.substr(kFieldsAt + 8)) << "bytes after the settings changed";
  }

  // Today's date with the time of day that the file had, to the second.
  void ExpectStampedToday(const fs::path& path, const std::tm& before) {
    std::tm stamp = LocalStamp(path);
    EXPECT_TRUE(SameDay(stamp, before) || SameDay(stamp, Today())) << Describe(stamp);
    EXPECT_EQ(stamp.tm_hour, 14);
    EXPECT_EQ(stamp.tm_min, 32);
    EXPECT_EQ(stamp.tm_sec, 10);
  }

  void ExpectUntouched(const fs::path& path) {
    EXPECT_EQ(ReadWholeFile(path), original_) << "the contents changed";
    std::tm stamp = LocalStamp(path);
    EXPECT_EQ(Describe(stamp), "2020-05-06 14:32:10");
  }

  void AnswerFrom(int first_row, const std::vector<std::string>& answers) {
    for (std::size_t i = 0; i < answers.size(); ++i) Answer(first_row + static_cast<int>(i), answers[i]);
  }

  std::string original_;
};

TEST_F(WindowsConsole, DrawsTheHeaderCellByCellAndEndsWithNotFound) {
  RunOptions options;
  options.stderr_to_file = true;  // the places searched, told there, would move the screen
  StartExe("", options);
  WaitForHeader();
  for (const CellRun& cells : HeaderRuns()) ExpectCells(cells);
  ExpectExit();
  ExpectFinalLine(kNotFound, 0);
  EXPECT_EQ(screen().Cursor(), (CursorPosition{24, 1})) << "the prompt comes back below the final line";
  EXPECT_GE(screen().Bells(), 1) << "the beep before the error message";
  for (const CellRun& cells : HeaderRuns()) ExpectCells(cells);  // the final screen stays
  EXPECT_NE(ReadWholeFile(StderrFile()).find("dovoze: no VOV.EXE to read in "), std::string::npos)
      << ReadWholeFile(StderrFile());
}

// Found through PATH on drive C:, after a drive that does not exist and empty entries; every
// answer typed key by key with the editing keys of the fields.
TEST_F(WindowsConsole, RunsTheWholeDialogueOnDriveCFoundThroughPath) {
  const fs::path target = DriveCDirectory() / "VOV.EXE";
  PlaceTarget(target);  // touch current, accept too high dates, 5 error-cycles
  const std::tm before = Today();
  StartExe("Q:\\NONE;;" + DriveCName() + ";");
  WaitForHeader();
  Answer(6, "h\r");                        // replaces the C
  Answer(7, "y\x1b[D" "n\r");              // Left back onto the Y, overwritten by N
  Answer(8, "\x1b[3~" "n\r");              // Del, then into the empty field
  Answer(9, "x\x7f" "y\r");                // Backspace takes the x back
  Answer(10, "\x1b[F" "1\x1b[H" "\x1b[2~" "1\r");  // End, 1, Home, Ins, 1: 5 becomes 151
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 0);
  const char* answers[] = {"H", "N", "N", "Y", "151"};
  for (int i = 0; i < 5; ++i) {
    const int row = kFirstQuestionRow + i;
    EXPECT_EQ(screen().Text(row, 1, 49), kPrompts[i]) << Diagnostics();
    EXPECT_EQ(screen().Text(row, kFieldColumn, static_cast<int>(std::strlen(answers[i]))), answers[i]) << Diagnostics();
    EXPECT_EQ(screen().Attr(row, kFieldColumn, kConsoleDefault), kWhite) << screen().Describe(row, kFieldColumn);
  }
  EXPECT_EQ(screen().Bells(), 5) << "a beep before each question, none at the end";
  ExpectOnlySettingsBecame(target, "00 00 01 00 00 01 97 00");
  ExpectStampedToday(target, before);
}

// The control keys of the fields, as Wine's console makes them of the terminal's bytes.
TEST_F(WindowsConsole, TheControlKeysOfTheFieldsWork) {
  PlaceTarget(SampleBesideExe());  // touch current, accept too high dates, 5 error-cycles
  StartExe();
  WaitForHeader();
  Answer(6, "l\x12\r");        // Ctrl+R puts the C back
  Answer(7, "\x18y\r");        // Ctrl+X deletes the N
  Answer(8, "\x11y" "n\r");    // Ctrl+Q Y deletes to the end
  Answer(9, "y\x13\x07n\r");   // Ctrl+S onto the Y, Ctrl+G deletes it
  Answer(10, "\x06" "0\r");    // Ctrl+F to the end of the 5
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 0);
  ExpectOnlySettingsBecame(SampleBesideExe(), "01 00 00 01 00 00 32 00");
}

// The console is opened as such: standard output redirected takes nothing from it. (Wine's
// console reads the terminal through the program's standard input, so that one stays.)
TEST_F(WindowsConsole, TalksToTheConsoleWithItsStandardOutputRedirected) {
  PlaceTarget(SampleBesideExe());
  RunOptions options;
  options.stdout_to_file = true;
  StartExe("", options);
  WaitForHeader();
  AnswerFrom(6, {"h\r", "\r", "\r", "\r", "\r"});
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 0);
  EXPECT_EQ(ReadWholeFile(StdoutFile()), "") << "the final line went to the redirected output";
  ExpectOnlySettingsBecame(SampleBesideExe(), "00 00 01 00 01 00 05 00");
}

TEST_F(WindowsConsole, CtrlCInAFieldAsksItAgainAndTheExitCodeStaysZero) {
  PlaceTarget(SampleBesideExe());
  StartExe();
  WaitForHeader();
  Answer(6, "h");
  // A typed Ctrl-C drops the output the terminal has not yet taken, and Wine's console draws by
  // differences from what it sent: the whole echo, up to the cursor past the letter, comes first.
  ASSERT_TRUE(run().WaitFor([&] {
    return screen().Text(6, kFieldColumn, 1) == "H" && screen().Cursor() == CursorPosition{6, kFieldColumn + 1};
  })) << Diagnostics();
  run().SendKeys("\x03");
  // Wine hides and shows the cursor around each change it draws, so the field's new opening is
  // told by the beep before the question, asked again.
  ASSERT_TRUE(run().WaitFor([&] { return screen().Bells() == 2 && screen().Properties().cursor_visible; }))
      << Diagnostics();
  ASSERT_TRUE(run().WaitForText(6, "C", kFieldColumn)) << "after the break the field starts from its old text\n"
                                                       << Diagnostics();
  run().SendKeys("\r");
  AnswerFrom(7, {"\r", "\r", "\r", "\r"});
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 0);
  EXPECT_EQ(screen().Row(24), std::string(80, ' ')) << Diagnostics();
  ExpectOnlySettingsBecame(SampleBesideExe(), "01 00 00 00 01 00 05 00");
}

TEST_F(WindowsConsole, CtrlCInTheBeepBeforeQuestionTwoAsksItAgainAndEndsWith255) {
  PlaceTarget(SampleBesideExe());
  StartExe();
  WaitForHeader();
  Answer(6, "\r");
  WaitForCursorHidden();
  run().SendKeys("\x03");
  Answer(7, "y\r");  // asked once more: the break's key code was taken as Escape
  AnswerFrom(8, {"\r", "\r", "\r"});
  ExpectExit();
  ExpectFinalLine(kNormalEnd, 255);
  EXPECT_EQ(screen().Text(24, 1, 3), "^C ") << Diagnostics();
  ExpectOnlySettingsBecame(SampleBesideExe(), "01 00 00 01 01 00 05 00");
}

struct FileFailure {
  const char* name;
  std::vector<std::string> sample;  // make_sample_vov arguments after the stamp
  enum class Make { Sample, ReadOnly, Directory } make;
  const char* line;
  const char* reason;  // after the file's name on standard error; for nothing found, the start
};

class WindowsFileFailures : public WindowsConsole, public ::testing::WithParamInterface<FileFailure> {};

TEST_P(WindowsFileFailures, EndWithTheirLineAndLeaveTheFileAsItWas) {
  const FileFailure& failure = GetParam();
  if (failure.make == FileFailure::Make::Directory) {
    fs::create_directory(SampleBesideExe());
  } else {
    std::vector<std::string> arguments = {"--stamp", kOldStamp};
    arguments.insert(arguments.end(), failure.sample.begin(), failure.sample.end());
    PlaceSampleAt(SampleBesideExe(), arguments);
    original_ = ReadWholeFile(SampleBesideExe());
  }
  if (failure.make == FileFailure::Make::ReadOnly) fs::permissions(SampleBesideExe(), fs::perms(0444));
  RunOptions options;
  options.stderr_to_file = true;
  StartExe("", options);
  WaitForHeader();
  ExpectExit();
  ExpectFinalLine(failure.line, 0);
  EXPECT_NE(ReadWholeFile(StderrFile()).find(failure.reason), std::string::npos) << ReadWholeFile(StderrFile());
  EXPECT_EQ(screen().Bells(), 1) << "the beep before the error message";
  EXPECT_EQ(screen().Row(kFirstQuestionRow), std::string(80, ' ')) << "a question was asked";
  if (failure.make != FileFailure::Make::Directory) ExpectUntouched(SampleBesideExe());
}

INSTANTIATE_TEST_SUITE_P(
    WindowsConsole, WindowsFileFailures,
    ::testing::Values(
        FileFailure{"NoMarker", {"--no-marker"}, FileFailure::Make::Sample, "VOV.EXE is not release 8.01 !",
                    "\\bin\\VOV.EXE: holds no configuration block of release 8.01"},
        FileFailure{"BlockCutByTheEnd", {"--size", "12288", "--offset", "12275"}, FileFailure::Make::Sample,
                    "I/O error while reading VOV.EXE !", "\\bin\\VOV.EXE: the block runs past the end of the file"},
        FileFailure{"ReadOnly", {}, FileFailure::Make::ReadOnly, "I/O error while opening VOV.EXE !",
                    "\\bin\\VOV.EXE: it has the read-only attribute"},
        // Not even opened for reading, as DOS opens no directory: not taken for VOV.EXE at all.
        FileFailure{"DirectoryNamedVovExe", {}, FileFailure::Make::Directory, "VOV.EXE not found on DOS path",
                    "dovoze: no VOV.EXE to read in "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsConsole, AWindowSmallerThan80By25IsRefusedBeforeAnythingIsDrawn) {
  RunOptions options;
  options.rows = 24;
  StartExe("", options);
  ASSERT_TRUE(run().WaitForExit(kWineDeadline)) << Diagnostics();
  EXPECT_EQ(run().Status().code, 1) << Diagnostics();
  EXPECT_EQ(screen().Row(1) + screen().Text(2, 1, 1),
            "dovoze: the console window is 80 x 24 (columns x rows); it needs at least 80 x 25")
      << Diagnostics();
  EXPECT_EQ(screen().Dump().find("═"), std::string::npos) << "the header was drawn";
}

TEST_F(WindowsConsole, WithoutAConsoleItSaysSoAndEndsWith1) {
  CommandResult result = RunCommand({DOVOZE_WINE, Exe().string()},
                                    {"WINEPREFIX=" DOVOZE_WINEPREFIX, "WINEDEBUG=-all", "HOME=" + Root().string()},
                                    WorkDirectory().string(), true, kWineDeadline);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.status.code, 1) << result.err;
  EXPECT_NE(result.err.find("dovoze: no console to run in"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace dovoze::e2e
