// Start-up, header and exit of the real binary in a terminal, with no VOV.EXE anywhere: the
// header, the final line, the cursor, the exit codes, Ctrl-C, signals and the terminal's modes.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {

// Attributes hold the foreground in the low four bits and the background in the high four, here 0
// for all three.
constexpr int kCyan = 0x03;
constexpr int kLightCyan = 0x0B;
constexpr int kLightGrey = 0x07;

// 58 characters with the trailing blanks, which fill columns 12 to 69 of row 2.
constexpr std::u32string_view kTitle = U"DOVOZE  V 8.01  Orvel Datestamp  Installation program     ";
constexpr std::u32string_view kRising = U"░░░▒▒▒▓▓▓";
constexpr std::u32string_view kFalling = U"▓▓▓▒▒▒░░░";
constexpr std::string_view kNotFound = "VOV.EXE not found on DOS path";

// Text laid rightwards from a 1-based row and column, all of it in one attribute.
struct CellRun {
  int row;
  int column;
  std::u32string text;
  int attr;
};

std::u32string Repeated(char32_t c, int count) { return std::u32string(static_cast<std::size_t>(count), c); }

// The header as a user sees it: frame, shadings and title; the attribution line is checked apart.
std::vector<CellRun> HeaderRuns() {
  // Rows 2 and 3 add up to the full width: border 1, shading 2 to 10, blank 11, text 12 to 69,
  // blank 70, shading 71 to 79, border 80. Row 3 has no run for 12 to 69, the attribution line.
  return {
      {1, 1, U"╒" + Repeated(U'═', 78) + U"╕", kCyan},
      {2, 1, U"│", kCyan},
      {2, 80, U"│", kCyan},
      {3, 1, U"│", kCyan},
      {3, 80, U"│", kCyan},
      {4, 1, U"╘" + Repeated(U'═', 78) + U"╛", kCyan},
      {2, 2, std::u32string(kRising), kCyan},
      {3, 2, std::u32string(kRising), kCyan},
      {2, 11, U" ", kCyan},
      {2, 12, std::u32string(kTitle), kLightCyan},
      {2, 70, U" ", kCyan},
      {3, 11, U" ", kCyan},
      {3, 70, U" ", kCyan},
      {2, 71, std::u32string(kFalling), kCyan},
      {3, 71, std::u32string(kFalling), kCyan},
  };
}

bool IsBlank(char32_t c) { return c == U' '; }

// Each cell's character and attribute; a blank cell shows only its background.
void ExpectRun(const TerminalScreen& screen, const CellRun& cells) {
  for (std::size_t i = 0; i < cells.text.size(); ++i) {
    int column = cells.column + static_cast<int>(i);
    char32_t want = cells.text[i];
    EXPECT_EQ(screen.Char(cells.row, column), want) << screen.Describe(cells.row, column);
    int attr = screen.Attr(cells.row, column);
    // The title is expected in 0x0B, but a blank in it may be 0x07: both give 0 under the mask
    // 0xF0, and the foreground of a blank cannot be seen.
    if (IsBlank(want)) {
      EXPECT_EQ(attr & 0xF0, cells.attr & 0xF0) << "background of " << screen.Describe(cells.row, column);
    } else {
      EXPECT_EQ(attr, cells.attr) << screen.Describe(cells.row, column);
    }
    EXPECT_FALSE(screen.HasTextStyle(cells.row, column)) << screen.Describe(cells.row, column);
  }
}

// Samples a cell from the frame, a shading, the title and the attribution line, since the output
// can arrive in pieces and one cell would not show that the rest is there. It looks for the box
// and shading characters, so it suits only runs that draw in UTF-8.
bool HeaderDrawn(const TerminalScreen& screen) {
  return screen.Char(4, 80) == U'╛' && screen.Char(3, 79) == U'░' && screen.Char(2, 12) == U'D' &&
         screen.Char(3, 12) != U' ';
}

class Startup : public DovozeRun {
 protected:
  // The header appears when the program first waits: in the beep before the final line.
  void WaitForHeader() {
    ASSERT_TRUE(run().WaitFor([&] { return HeaderDrawn(screen()); })) << "no header\n" << Diagnostics();
  }

  void ExpectTerminalGivenBack() {
    // Compared with an empty list instead of testing for emptiness, so that a failure prints what
    // was left changed.
    std::vector<std::string> changed = run().TerminalLeftChanged();
    EXPECT_EQ(changed, std::vector<std::string>{}) << Diagnostics();
  }

  void ExpectNotFoundEnd() {
    // The message has 29 characters, so 51 blanks must follow up to column 80: remains of other
    // text on row 23 fail the test.
    EXPECT_EQ(screen().Text(23, 1, 80), std::string(kNotFound) + std::string(80 - kNotFound.size(), ' ')) << Diagnostics();
    for (int column = 1; column <= static_cast<int>(kNotFound.size()); ++column) {
      if (!IsBlank(screen().Char(23, column))) {
        EXPECT_EQ(screen().Attr(23, column), kLightGrey) << screen().Describe(23, column);
      }
    }
  }
};

TEST_F(Startup, DrawsTheHeaderCellByCell) {
  Start();
  WaitForHeader();
  for (const CellRun& cells : HeaderRuns()) ExpectRun(screen(), cells);

  // The attribution line: 58 characters from column 12, in cyan.
  EXPECT_FALSE(IsBlank(screen().Char(3, 12))) << screen().Dump();
  // Column 69 is the last of the 58: 69 - 12 + 1. With a character at both ends, the line can be
  // neither shorter nor shifted to the right.
  EXPECT_FALSE(IsBlank(screen().Char(3, 69))) << screen().Dump();
  for (int column = 12; column <= 69; ++column) {
    if (!IsBlank(screen().Char(3, column))) {
      EXPECT_EQ(screen().Attr(3, column), kCyan) << screen().Describe(3, column);
    }
  }
  // Has to come before ExpectExit, because the final line then appears in row 23.
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(screen().Row(row), std::string(80, ' ')) << "row " << row;
  ExpectExit();
}

TEST_F(Startup, WithoutVovExeEndsWithTheNotFoundLineAndExitCodeZero) {
  RunOptions options;
  // Keeps the line about the searched places off the terminal, where it would move the cursor and
  // the screen checked below; the test reads it from the file at the end.
  options.stderr_to_file = true;
  Start(options);
  ExpectExit();
  ExpectNotFoundEnd();
  // The line below the final one, at its first column, where a shell's prompt can start.
  EXPECT_EQ(screen().Cursor(), (CursorPosition{24, 1})) << Diagnostics();
  EXPECT_TRUE(run().Status().exited);
  EXPECT_EQ(run().Status().code, 0) << Diagnostics();
  EXPECT_EQ(screen().Bells(), 1) << "one beep before the error message";
  // The main screen: the header stays for the user to see.
  for (const CellRun& cells : HeaderRuns()) ExpectRun(screen(), cells);
  ExpectTerminalGivenBack();
  // Once the terminal is given back, the places searched, in their order.
  EXPECT_EQ(ReadWholeFile(StderrFile()), "dovoze: no VOV.EXE to read in " + BinaryDirectory().string() + ", " +
                                             PathDirectory().string() + "\n");
}

TEST_F(Startup, RedrawsOnlyWhatChangesAfterTheHeader) {
  Start();
  WaitForHeader();
  // Taken before ExpectExit lets the rest arrive, so that the difference afterwards is what came
  // after the header.
  const std::size_t header_bytes = run().BytesReceived();
  ExpectExit();
  // The limit below is a quarter of the header's bytes: after a header of 2000 bytes, the rest may
  // have at most 499.
  const std::size_t rest_bytes = run().BytesReceived() - header_bytes;
  std::cout << "[ bytes    ] header screen " << header_bytes << ", final line and way out " << rest_bytes << "\n";
  RecordProperty("header_screen_bytes", static_cast<int>(header_bytes));
  RecordProperty("final_frame_bytes", static_cast<int>(rest_bytes));
  // The final line and the cursor, not the screen again.
  EXPECT_LT(rest_bytes * 4, header_bytes) << Diagnostics();
}

TEST_F(Startup, CtrlCDuringTheBeepShowsCaretCAndExitCode255) {
  RunOptions options;
  options.stderr_to_file = true;
  Start(options);
  // The key has to arrive during the beep, before the final line; the header on the screen shows
  // that the program has got that far.
  WaitForHeader();
  // Byte 3 is what a terminal sends for Ctrl-C.
  run().SendKeys("\x03");
  ExpectExit();
  ExpectNotFoundEnd();
  // The blank after ^C is part of the check: nothing may follow it directly.
  EXPECT_EQ(screen().Text(24, 1, 3), "^C ") << Diagnostics();
  EXPECT_TRUE(run().Status().exited);
  EXPECT_EQ(run().Status().code, 255) << Diagnostics();
  ExpectTerminalGivenBack();
}

TEST_F(Startup, KeysTypedDuringTheRunNeitherEchoNorReachTheShell) {
  Start();
  WaitForHeader();
  // Sent while the program runs, Enter included, so a shell that got these bytes would run them as
  // a command.
  run().SendKeys("xyz\r");
  ExpectExit();
  EXPECT_EQ(run().Status().code, 0) << Diagnostics();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen().Row(row).find("xyz"), std::string::npos) << Diagnostics();
  // The screen alone cannot show this: bytes that were not echoed could still wait in the
  // terminal's input.
  EXPECT_EQ(run().InputLeftAtExit(), 0) << "typed bytes left for the shell";
  ExpectTerminalGivenBack();
}

TEST_F(Startup, RedirectedStreamsStillDrawOnTheTerminal) {
  RunOptions options;
  // With all three standard streams led elsewhere, what the screen shows must have reached the
  // terminal by another way.
  options.stdin_from_null = true;
  options.stdout_to_file = true;
  options.stderr_to_file = true;
  Start(options);
  ExpectExit();
  for (const CellRun& cells : HeaderRuns()) ExpectRun(screen(), cells);
  ExpectNotFoundEnd();
  EXPECT_EQ(run().Status().code, 0) << Diagnostics();
  EXPECT_EQ(ReadWholeFile(StdoutFile()), "") << "the standard output belongs on the screen";
  ExpectTerminalGivenBack();
}

TEST_F(Startup, WithoutATerminalWritesOneLineToStandardErrorAndExitsWithOne) {
  CommandResult result = RunCommand({Binary().string()}, Environment({}), WorkDirectory().string(), true);
  ASSERT_TRUE(result.finished) << "dovoze did not end without a terminal";
  EXPECT_TRUE(result.status.exited) << result.status.ToString();
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.out, "");
  // Has to stop the test here: for an empty string, size() - 1 wraps round to npos, which is also
  // what find returns, and the next check would pass.
  ASSERT_FALSE(result.err.empty());
  // The first newline must be the last character. A second line puts the first newline earlier,
  // and a line without one gives npos, so both fail.
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
}

struct FatalSignal {
  int signal;
  const char* name;
};

class FatalSignals : public Startup, public ::testing::WithParamInterface<FatalSignal> {};

TEST_P(FatalSignals, EndAtOnceWithStatus128PlusTheSignal) {
  Start();
  WaitForHeader();
  run().Signal(GetParam().signal);
  ExpectExit();
  // The program must exit by itself with the code, not be killed by the signal: SIGTERM, 15, gives
  // exit code 143.
  EXPECT_TRUE(run().Status().exited) << run().Status().ToString();
  EXPECT_EQ(run().Status().code, 128 + GetParam().signal);
  // The final line comes only after the beep in which the signal arrived, so row 23 must still be
  // blank.
  EXPECT_EQ(screen().Row(23), std::string(80, ' ')) << "wrote on after the signal\n" << Diagnostics();
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Startup, FatalSignals,
                         ::testing::Values(FatalSignal{SIGTERM, "SIGTERM"}, FatalSignal{SIGHUP, "SIGHUP"},
                                           FatalSignal{SIGQUIT, "SIGQUIT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows come first here, while the program's own message names columns first.
struct TerminalSize {
  int rows;
  int columns;
};

class TerminalSizes : public Startup, public ::testing::WithParamInterface<TerminalSize> {};

// The screen is 80 columns wide and as tall as the terminal; the rows of the layout stay.
TEST_P(TerminalSizes, KeepTheHeaderAndTheFinalLineInTheirRows) {
  RunOptions options;
  options.rows = GetParam().rows;
  options.columns = GetParam().columns;
  options.stderr_to_file = true;
  Start(options);
  ExpectExit();
  for (const CellRun& cells : HeaderRuns()) ExpectRun(screen(), cells);
  ExpectNotFoundEnd();
  EXPECT_EQ(screen().Cursor(), (CursorPosition{24, 1})) << Diagnostics();
  EXPECT_EQ(run().Status().code, 0);
  ExpectTerminalGivenBack();
}

// 24 x 80 is the smallest size the program accepts; the larger ones show that the layout neither
// moves nor stretches with the terminal.
INSTANTIATE_TEST_SUITE_P(Startup, TerminalSizes,
                         ::testing::Values(TerminalSize{24, 80}, TerminalSize{30, 80}, TerminalSize{50, 132}),
                         [](const auto& info) {
                           // Gives names such as 24x80, since test names may hold only letters,
                           // digits and underscores.
                           return std::to_string(info.param.rows) + "x" + std::to_string(info.param.columns);
                         });

class TooSmallTerminals : public Startup, public ::testing::WithParamInterface<TerminalSize> {};

// Refused before anything is drawn or any file is looked at: one line that names both sizes.
TEST_P(TooSmallTerminals, AreRefusedWithOneLineAndExitCodeOne) {
  // With a VOV.EXE in place, a run that was not refused would have a file to work on, so the
  // comparison of its contents at the end means something.
  PlaceSample({"--stamp", "2020-05-06 14:32:10"});
  const std::string original = ReadWholeFile(SampleBeside());
  RunOptions options;
  options.rows = GetParam().rows;
  options.columns = GetParam().columns;
  Start(options);
  ExpectExit();
  EXPECT_TRUE(run().Status().exited) << Diagnostics();
  EXPECT_EQ(run().Status().code, 1) << Diagnostics();
  // Columns first, as in the message: the case {20, 60} gives "60 x 20".
  const std::string has = std::to_string(GetParam().columns) + " x " + std::to_string(GetParam().rows);
  // Compares all that the terminal received, so any drawing or mode change sent before the refusal
  // fails too.
  EXPECT_EQ(run().Received(),
            "dovoze: the terminal is " + has + " (columns x rows); it needs at least 80 x 24\r\n");
  EXPECT_EQ(ReadWholeFile(SampleBeside()), original);
  ExpectTerminalGivenBack();
}

// 25x79 and 23x80 are one short in a single direction. 23x200 and 100x40 show that plenty in one
// direction does not make up for too little in the other.
INSTANTIATE_TEST_SUITE_P(Startup, TooSmallTerminals,
                         ::testing::Values(TerminalSize{20, 60}, TerminalSize{25, 79}, TerminalSize{23, 80},
                                           TerminalSize{23, 200}, TerminalSize{100, 40}),
                         [](const auto& info) {
                           return std::to_string(info.param.rows) + "x" + std::to_string(info.param.columns);
                         });

struct TerminalType {
  const char* name;
  const char* term;
  // An entry of that name in ~/.terminfo: the database's "dumb", or the start of it.
  enum class Entry { None, WithoutCup, CutShort } entry = Entry::None;
};

// GoogleTest calls this to print the parameter; without it a failure would show the struct's raw
// bytes.
void PrintTo(const TerminalType& type, std::ostream* out) { *out << type.name; }

class TerminalTypeStarts : public Startup, public ::testing::WithParamInterface<TerminalType> {
 protected:
  // stderr_to_file: for a run that ends with a failure line, whose reason would move the screen.
  void StartAs(const TerminalType& type, bool stderr_to_file = false) {
    // The entry goes into a directory named by the first letter, so "glass" becomes
    // .terminfo/g/glass. A type with an entry therefore needs a name that is not empty; the empty
    // one has Entry::None.
    if (type.entry != TerminalType::Entry::None) {
      const std::filesystem::path entries = Root() / ".terminfo" / std::string(1, type.term[0]);
      std::filesystem::create_directories(entries);
      std::string dumb = ReadWholeFile(std::string(DOVOZE_SOURCE_DIR) + "/tests/unit/host/data/terminfo/d/dumb");
      // The first 20 bytes alone are not a complete entry, so the file exists but describes no
      // terminal.
      if (type.entry == TerminalType::Entry::CutShort) dumb.resize(20);
      // The temporary stream closes at the end of the statement, so the whole entry is on disk
      // before Start.
      std::ofstream(entries / type.term, std::ios::binary) << dumb;
    }
    RunOptions options;
    options.term = type.term;
    options.stderr_to_file = stderr_to_file;
    Start(options);
  }
};

class BlindTerminals : public TerminalTypeStarts {};

// A terminal that says it cannot place its cursor could show nothing of the screen: refused as
// a too small one is.
TEST_P(BlindTerminals, AreRefusedWithOneLineAndExitCodeOne) {
  PlaceSample({"--stamp", "2020-05-06 14:32:10"});
  const std::string original = ReadWholeFile(SampleBeside());
  StartAs(GetParam());
  ExpectExit();
  EXPECT_TRUE(run().Status().exited) << Diagnostics();
  EXPECT_EQ(run().Status().code, 1) << Diagnostics();
  EXPECT_EQ(run().Received(), "dovoze: the terminal (TERM=" + std::string(GetParam().term) +
                                  ") cannot place its cursor; the screen needs one that can\r\n");
  EXPECT_EQ(ReadWholeFile(SampleBeside()), original);
  ExpectTerminalGivenBack();
}

// The second case has the same description under a name of its own, so a program that only knew
// the name "dumb" would fail it.
INSTANTIATE_TEST_SUITE_P(Startup, BlindTerminals,
                         ::testing::Values(TerminalType{"Dumb", "dumb"},
                                           TerminalType{"AnEntryWithoutCup", "glass", TerminalType::Entry::WithoutCup}),
                         [](const auto& info) { return std::string(info.param.name); });

class UnknownTerminals : public TerminalTypeStarts {};

// Nothing known of the terminal: it is taken to be able to, as almost all are.
TEST_P(UnknownTerminals, RunAsAnyOther) {
  // The true sends standard error to a file, as the run ends with the not-found line.
  StartAs(GetParam(), true);
  ExpectExit();
  ExpectNotFoundEnd();
  EXPECT_EQ(run().Status().code, 0) << Diagnostics();
  ExpectTerminalGivenBack();
}

// Three ways to know nothing: no name, a name without an entry, and an entry that cannot be read.
// The last uses the name "glass" as the refused case does; only the length of the entry differs.
INSTANTIATE_TEST_SUITE_P(Startup, UnknownTerminals,
                         ::testing::Values(TerminalType{"Empty", ""}, TerminalType{"WithoutAnEntry", "no-such-terminal"},
                                           TerminalType{"AnEntryCutShort", "glass", TerminalType::Entry::CutShort}),
                         [](const auto& info) { return std::string(info.param.name); });

class ShrunkTerminals : public Startup, public ::testing::WithParamInterface<TerminalSize> {};

// A terminal made smaller during the run: the run goes on, and at the end the final line is
// written once more below what the terminal shows, where the user reads it.
TEST_P(ShrunkTerminals, GetTheFinalLineBelowTheScreenAtTheEnd) {
  // The run needs a file to get as far as its questions.
  PlaceSample({});
  Start();
  Answer(6, "");  // the first field is open
  // Comes while the field in row 6 waits, so the program meets the new size in the middle of its
  // dialogue and not at the start, where such a size is refused.
  run().Resize(GetParam().rows, GetParam().columns);
  // Enter ends the field in row 6; the loop then answers those in rows 7 to 10.
  run().SendKeys("\r");
  for (int row = 7; row <= 10; ++row) Answer(row, "\r");
  ExpectExit();
  EXPECT_EQ(run().Status().code, 0) << Diagnostics();
  const std::string line = "DOVOZE ended normal !";
  const CursorPosition cursor = screen().Cursor();
  // The final line is looked for in the row above the cursor, which must exist.
  ASSERT_GE(cursor.row, 2) << Diagnostics();
  // Found from the cursor and not in row 23, because these terminals have as few as 12 rows. The
  // line's 21 characters fit even the narrowest, of 50 columns.
  EXPECT_EQ(screen().Text(cursor.row - 1, 1, static_cast<int>(line.size())), line) << Diagnostics();
  EXPECT_EQ(cursor.column, 1) << Diagnostics();
  ExpectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Startup, ShrunkTerminals,
                         ::testing::Values(TerminalSize{20, 60}, TerminalSize{23, 80}, TerminalSize{12, 50}),
                         [](const auto& info) {
                           return std::to_string(info.param.rows) + "x" + std::to_string(info.param.columns);
                         });

TEST_F(Startup, OutsideAUtf8LocaleDrawsInAscii) {
  RunOptions options;
  options.lang = "C";
  options.stderr_to_file = true;
  // No wait for the header follows: HeaderDrawn looks for box characters that this run must not
  // draw.
  Start(options);
  ExpectExit();
  for (int row = 1; row <= 4; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // Covers the frame, both shadings and the attribution line, without fixing which ASCII
      // characters stand in for them.
      EXPECT_LT(screen().Char(row, column), U'\x80') << screen().Describe(row, column);
    }
  }
  // The title is ASCII already, so it must come out unchanged.
  EXPECT_EQ(screen().Text(2, 12, 58), "DOVOZE  V 8.01  Orvel Datestamp  Installation program     ");
  ExpectNotFoundEnd();
  ExpectTerminalGivenBack();
}

// As terminal programs decide: the first locale variable set names UTF-8, installed or not.
TEST_F(Startup, ALocaleNamedUtf8DrawsInUtf8WhetherOrNotItIsInstalled) {
  struct Case {
    const char* lang;
    std::vector<std::string> more;
  };
  // The second and third cases set lang to C and name UTF-8 in a variable that ranks above LANG.
  // They also vary the spelling: "UTF-8" with no language before it, and "utf8" after a made-up
  // locale.
  for (const Case& c : {Case{"en_US.UTF-8", {}}, Case{"C", {"LC_CTYPE=UTF-8"}}, Case{"C", {"LC_ALL=xx_YY.utf8"}}}) {
    // All cases share one test, so the trace tells which of them failed.
    SCOPED_TRACE(c.lang + (c.more.empty() ? std::string() : " " + c.more[0]));
    RunOptions options;
    options.lang = c.lang;
    options.extra_environment = c.more;
    options.stderr_to_file = true;
    Start(options);
    ExpectExit();
    // The corner and the double line that HeaderRuns expects in these cells; two of them are
    // enough to tell UTF-8 drawing from ASCII.
    EXPECT_EQ(screen().Char(1, 1), U'\u2552') << screen().Describe(1, 1);
    EXPECT_EQ(screen().Char(1, 2), U'\u2550') << screen().Describe(1, 2);
    ExpectNotFoundEnd();
  }
}

}  // namespace
}  // namespace dovoze::e2e
