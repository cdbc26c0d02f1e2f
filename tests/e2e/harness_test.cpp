// The harness itself, on small shell programs: what the terminal shows, how libvterm reports
// colours, waits, keys, signals and the terminal's settings.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/command_run.h"
#include "e2e/pty_session.h"
#include "e2e/terminal_modes.h"

namespace dovoze::e2e {
namespace {

// ASSERT cannot be used in a function that returns a value, so a failed start is recorded with
// EXPECT and null is returned.
std::unique_ptr<PtySession> Shell(const std::string& script, int rows = 25, int columns = 80) {
  Launch launch;
  launch.argv = {"/bin/sh", "-c", script};
  launch.environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm-256color"};
  launch.directory = "/";
  launch.rows = rows;
  launch.columns = columns;
  std::string error;
  auto session = PtySession::Start(launch, error);
  EXPECT_NE(session, nullptr) << error;
  return session;
}

TEST(Harness, ShowsTextAtItsCellsAndTheCursorAfterIt) {
  // The raw string leaves the octal escapes to the shell's printf: \342\225\222 is the UTF-8 for ╒
  // and \342\225\220 for ═. Z goes into the last cell of the screen, where a wrong wrap or scroll
  // would show, before the cursor is moved to row 24.
  auto session = Shell(R"(printf '\033[2J\033[3;5H\342\225\222\342\225\220x\033[25;80HZ\033[24;1H')");
  ASSERT_TRUE(session->WaitForExit());
  EXPECT_EQ(session->screen().Text(3, 5, 3), "╒═x");
  EXPECT_EQ(session->screen().Char(3, 5), U'╒');
  EXPECT_EQ(session->screen().Char(25, 80), U'Z');
  EXPECT_EQ(session->screen().Row(3).substr(0, 4), "    ");
  EXPECT_EQ(session->screen().Cursor(), (CursorPosition{24, 1}));
  EXPECT_TRUE(session->Status().exited);
  EXPECT_EQ(session->Status().code, 0);
}

// libvterm keeps the 16 ANSI colours as indexed colours 0 to 15, bright ones from 90-97 and
// 100-107 as 8 to 15, and bold does not brighten; the default colours are neither.
TEST(Harness, ReadsTheSixteenColoursAsPcAttributes) {
  struct Case {
    const char* sgr;
    int attr;
  };
  // The high hex digit is the background and the low one the foreground, in PC order, where red
  // and blue swap places against ANSI. For "0;34;101", ANSI blue 4 becomes 1 and bright red 9
  // becomes C, giving 0xC1. A case without both colours, or with one outside the sixteen, has no
  // attribute.
  const Case cases[] = {
      {"0;36;40", 0x03}, {"0;96;40", 0x0B}, {"0;37;40", 0x07}, {"0;97;40", 0x0F}, {"0;93;40", 0x0E},
      {"0;33;44", 0x16}, {"0;93;44", 0x1E}, {"0;31;46", 0x34}, {"0;34;101", 0xC1}, {"0;30;47", 0x70},
      {"0;1;36;40", 0x03}, {"0", kNotPcColour}, {"0;36", kNotPcColour}, {"0;38;5;200;40", kNotPcColour},
  };
  std::string script = "printf '";
  // One X for each case puts case i in column i + 1, and the leading 0 in each sequence clears
  // what the case before it set.
  for (const Case& c : cases) script += std::string("\\033[") + c.sgr + "mX";
  script += "\\033[0m'";
  auto session = Shell(script);
  ASSERT_TRUE(session->WaitForExit());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    int column = static_cast<int>(i) + 1;
    EXPECT_EQ(session->screen().Attr(1, column), cases[i].attr)
        << "SGR " << cases[i].sgr << ": " << session->screen().Describe(1, column);
  }
  // Column 11 is the bold case: its colour stays 0x03, and the boldness is reported apart from it.
  EXPECT_TRUE(session->screen().HasTextStyle(1, 11));
  EXPECT_FALSE(session->screen().HasTextStyle(1, 1));
}

TEST(Harness, WaitsForTextAndGetsTheKeysTyped) {
  // Raw mode is set before "ready" is printed, so keys sent after that text are neither echoed nor
  // held back until Enter. Raw mode also stops the terminal from turning a newline into a return
  // and newline, hence the explicit \r.
  auto session = Shell("stty raw -echo; printf 'ready'; k=$(dd bs=1 count=3 2>/dev/null); printf '\\r\\n[%s]' \"$k\"");
  ASSERT_TRUE(session->WaitForText(1, "ready", 1));
  session->SendKeys("abc");
  ASSERT_TRUE(session->WaitForText(2, "[abc]", 1)) << session->screen().Dump();
  ASSERT_TRUE(session->WaitForExit());
}

TEST(Harness, SeesTypedBytesThatNobodyRead) {
  auto session = Shell("stty raw -echo; printf 'ready'; dd bs=1 count=1 2>/dev/null >/dev/null");
  ASSERT_TRUE(session->WaitForText(1, "ready", 1));
  session->SendKeys("abc");
  ASSERT_TRUE(session->WaitForExit());
  // Three bytes were typed and dd took one, so two remain.
  EXPECT_EQ(session->InputLeftAtExit(), 2);
}

TEST(Harness, AWaitEndsWhenTheProgramEndsWithoutTheText) {
  auto session = Shell("printf 'something else'");
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(session->WaitForText(1, "never"));
  // No deadline was passed, so finishing sooner than the default shows that the program's end cut
  // the wait short.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kDefaultDeadline);
  EXPECT_TRUE(session->Exited());
}

TEST(Harness, AWaitEndsAtItsDeadline) {
  // The sleep far outlasts the wait, so only the deadline can end it; the upper bound of 2000 ms
  // leaves room for a busy machine.
  auto session = Shell("printf 'waiting'; sleep 30");
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(session->WaitForText(1, "never", std::nullopt, Milliseconds{300}));
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, Milliseconds{300});
  EXPECT_LT(waited, Milliseconds{2000});
  EXPECT_FALSE(session->Exited());
}

TEST(Harness, CtrlCIsASignalToTheProgram) {
  // The terminal is still in its normal mode here, where it turns byte 3 into SIGINT for the
  // foreground program. The shell runs a trap only between commands, so the short sleeps keep the
  // reply prompt.
  auto session = Shell("trap 'printf caught; exit 7' INT; printf 'ready'; while :; do sleep 0.01; done");
  ASSERT_TRUE(session->WaitForText(1, "ready"));
  session->SendKeys("\x03");
  ASSERT_TRUE(session->WaitForExit());
  EXPECT_TRUE(session->screen().Row(1).find("caught") != std::string::npos) << session->screen().Dump();
  EXPECT_EQ(session->Status().code, 7);
}

TEST(Harness, TellsAnExitCodeFromADeathBySignal) {
  auto handled = Shell("trap 'exit 143' TERM; printf 'ready'; while :; do sleep 0.01; done");
  ASSERT_TRUE(handled->WaitForText(1, "ready"));
  handled->Signal(SIGTERM);
  ASSERT_TRUE(handled->WaitForExit());
  EXPECT_TRUE(handled->Status().exited);
  // 143 is 128 + 15, the number a shell would give for a death by SIGTERM, yet this program caught
  // the signal and exited by itself.
  EXPECT_EQ(handled->Status().code, 143);

  // With no trap, SIGHUP ends the shell itself, so there is a signal to report and no exit code.
  auto killed = Shell("printf 'ready'; kill -HUP $$; sleep 5");
  ASSERT_TRUE(killed->WaitForExit());
  EXPECT_FALSE(killed->Status().exited);
  EXPECT_TRUE(killed->Status().signalled);
  EXPECT_EQ(killed->Status().signal, SIGHUP);
}

TEST(Harness, FindsWhatAProgramLeavesChangedInTheTerminal) {
  auto tidy = Shell(R"(stty -echo -icanon; printf '\033[?25l\033[?7l\033[5 q\033[36mx'; stty echo icanon; printf '\033[?25h\033[?7h\033[2 q\033[0m')");
  ASSERT_TRUE(tidy->WaitForExit());
  // Both flags must be on at the start, or the script's final "stty echo icanon" would itself be a
  // change.
  EXPECT_TRUE(tidy->SettingsBefore().c_lflag & ECHO);
  EXPECT_TRUE(tidy->SettingsBefore().c_lflag & ICANON);
  EXPECT_EQ(tidy->TerminalLeftChanged(), std::vector<std::string>{});

  auto messy = Shell(R"(stty -echo -icanon; printf '\033[?25l\033[?1049h\033[?1h\033[3 q\033[96m')");
  ASSERT_TRUE(messy->WaitForExit());
  std::vector<std::string> changed = messy->TerminalLeftChanged();
  // Looks for a fragment in any of the lines, so the order and full wording of the report may
  // change.
  auto mentions = [&](const std::string& what) {
    for (const std::string& line : changed) {
      if (line.find(what) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(mentions("ECHO off"));
  EXPECT_TRUE(mentions("ICANON off"));
  // The hidden cursor is expected twice: as the sequence that was sent and as the state of the
  // screen.
  EXPECT_TRUE(mentions("? 25 l"));
  EXPECT_TRUE(mentions("cursor visible 0"));
  EXPECT_TRUE(mentions("? 1049 h"));
  EXPECT_TRUE(mentions("? 1 h"));
  EXPECT_TRUE(mentions("3 SP q"));
  EXPECT_TRUE(mentions("colours"));
}

TEST(Harness, ScansModesAcrossParametersAndCutOffSequences) {
  // One sequence may carry several modes, so 1049 and 25 both go off, and the later 25h wins for
  // 25. A style without a number counts as 0, and ESC > undoes ESC =. The last sequence breaks off
  // before its final letter, so mode 7 is not recorded at all.
  ModesSent modes = ScanModes("\x1B[?1049;25lxx\x1B[?25h\x1B[ q\x1B=\x1B>\x1B[?7");
  EXPECT_EQ(modes.private_modes.at(1049), false);
  EXPECT_EQ(modes.private_modes.at(25), true);
  EXPECT_EQ(modes.private_modes.count(7), 0u);
  EXPECT_EQ(modes.cursor_style, 0);
  EXPECT_EQ(modes.keypad_application, false);
  EXPECT_EQ(ModesLeftChanged(ScanModes("\x1B[?4c")), std::vector<std::string>{
      "ESC [ ? 4 c left set: console cursor size other than its default"});
  EXPECT_EQ(ModesLeftChanged(ScanModes("\x1B[?4c\x1B[?0c")), std::vector<std::string>{});
  // Style 2 counts as the cursor put back, while style 0 is still reported as a change.
  EXPECT_EQ(ModesLeftChanged(ScanModes("\x1B[3 q\x1B[2 q")), std::vector<std::string>{});
  EXPECT_EQ(ModesLeftChanged(ScanModes("\x1B[3 q\x1B[0 q")).size(), 1u) << "a blinking block in xterm";
}

TEST(Harness, RunsAProgramWithoutAnyTerminal) {
  // Opening /dev/tty fails in a process without a controlling terminal. The parentheses matter: a
  // failed redirection on ":" may end the shell that runs it, and here that is only the subshell.
  // "none" goes to standard error and the exit code is 3, so the test also shows that both streams
  // and the status arrive separately.
  CommandResult result = RunCommand({"/bin/sh", "-c", "if (: </dev/tty) 2>/dev/null; then echo tty; else echo none >&2; fi; exit 3"},
                                    {"PATH=/usr/bin:/bin"}, "/", true);
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.status.code, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("none"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace dovoze::e2e
