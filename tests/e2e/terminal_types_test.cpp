// What differs by terminal type: the Linux console's own cursor size instead of a cursor style;
// a run inside GNU screen, which puts the terminal outside into keypad application mode, answered
// with the keypad.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"
#include "e2e/terminal_modes.h"

namespace dovoze::e2e {
namespace {

class TerminalTypes : public DovozeRun {};

TEST_F(TerminalTypes, TheLinuxConsoleGetsItsCursorSizeAndItsDefaultBackAtTheEnd) {
  PlaceSample({"--values", "01", "00", "00", "00", "01", "00", "05", "00"});
  RunOptions options;
  options.term = "linux";
  Start(options);
  ASSERT_NO_FATAL_FAILURE(Answer(kFirstQuestionRow, ""));
  WaitForQuiet(run());
  std::string before_insert = run().Received();
  EXPECT_NE(before_insert.find("\x1B[?2c"), std::string::npos) << "an underline in overwrite mode";
  run().SendKeys("\x1B[2~");  // Ins
  WaitForQuiet(run());
  EXPECT_NE(run().Received().find("\x1B[?4c", before_insert.size()), std::string::npos) << "half a cell in insert mode";
  run().SendKeys("\r");
  for (int row = kFirstQuestionRow + 1; row <= kNumberRow; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "\r"));
  ExpectExit();
  EXPECT_EQ(screen().Text(23, 1, 80), Padded(kNormalEnd)) << Diagnostics();
  EXPECT_EQ(run().Received().find(" q"), std::string::npos) << "a cursor style shows as a letter on the console";
  EXPECT_NE(run().Received().rfind("\x1B[?0c"), std::string::npos);
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
}

// screen's own files: no system or user start-up file, its sockets in the test's directory, and
// the window kept after dovoze ends until q, so that its last screen can be read.
RunOptions UnderScreen(const std::filesystem::path& root, const std::filesystem::path& binary) {
  std::filesystem::path sockets = root / "screens";
  std::filesystem::create_directory(sockets);
  ::chmod(sockets.c_str(), 0700);
  std::filesystem::path rc = root / "screenrc";
  std::ofstream(rc) << "startup_message off\nzombie qr\ndefutf8 on\n";
  RunOptions options;
  options.extra_environment = {"SCREENDIR=" + sockets.string(), "SYSSCREENRC=/dev/null"};
  options.command = {"/usr/bin/screen", "-q", "-c", rc.string(), binary.string()};
  return options;
}

// The keypad as a terminal in keypad application mode sends it.
constexpr const char* kKeypadEnter = "\x1BOM";
std::string KeypadDigits(std::string_view digits) {
  std::string bytes;
  for (char digit : digits) bytes += std::string("\x1BO") + static_cast<char>('p' + (digit - '0'));
  return bytes;
}

// screen turns the keypad of a terminal whose terminfo entry describes it fully (xterm) into
// plain keys, and passes the others' application keypad on as it comes.
struct Outside {
  const char* term;  // the terminal outside screen
  // Whether screen draws a black blank there as black (outside PuTTY it sends the terminal's
  // default colours for one, whatever the window holds).
  bool black_blanks_kept;
};

class UnderGnuScreen : public DovozeRun, public ::testing::WithParamInterface<Outside> {};

TEST_P(UnderGnuScreen, TheKeypadAnswersTheDialogue) {
  const int block_at = 9000;
  PlaceSample({"--offset", std::to_string(block_at), "--values", "01", "00", "00", "00", "01", "00", "05", "00"});
  RunOptions options = UnderScreen(Root(), Binary());
  options.term = GetParam().term;
  Start(options);
  ASSERT_NO_FATAL_FAILURE(Answer(kFirstQuestionRow, ""));
  ASSERT_EQ(ScanModes(run().Received()).keypad_application, true) << "screen sets keypad application mode";
  // Inside, TERM=screen has no background colour erase: no cell below the header may be left in
  // the terminal's default colours, which a light theme shows white beside the black ones.
  WaitForQuiet(run());
  for (int row = 5; row <= 24 && GetParam().black_blanks_kept; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_NE(screen().Attr(row, column), kNotPcColour) << screen().Describe(row, column) << "\n" << Diagnostics();
    }
  }
  run().SendKeys(kKeypadEnter);
  for (int row = kFirstQuestionRow + 1; row < kNumberRow; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, kKeypadEnter));
  ASSERT_NO_FATAL_FAILURE(Answer(kNumberRow, KeypadDigits("217")));
  ASSERT_TRUE(run().WaitForText(kNumberRow, "217", kFieldColumn)) << Diagnostics();
  run().SendKeys(kKeypadEnter);
  // screen keeps the window after the end, one row further up, until q.
  ASSERT_TRUE(run().WaitFor([&] { return screen().Dump().find("=== Command ") != std::string::npos; }))
      << Diagnostics();
  EXPECT_NE(screen().Dump().find(std::string(kNormalEnd)), std::string::npos) << Diagnostics();
  run().SendKeys("q");
  ExpectExit();
  std::string block = ReadWholeFile(SampleBeside()).substr(block_at + 9, 8);
  EXPECT_EQ(Hex(block), "01 00 00 00 01 00 D9 00");
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, UnderGnuScreen,
                         ::testing::Values(Outside{"xterm-256color", true}, Outside{"rxvt-unicode-256color", true},
                                           Outside{"putty", false}, Outside{"st-256color", true}),
                         [](const auto& info) {
                           std::string name = info.param.term;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace dovoze::e2e
