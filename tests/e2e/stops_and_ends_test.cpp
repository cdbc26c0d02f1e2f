// The process stopped, continued, hung up and ended from outside while the first question
// waits: a terminal that stopped reading, a hang-up that brings no SIGHUP, a background job,
// a stop and a return to the foreground, every signal that ends a process, memory running out.
// Each way out gives the terminal back and leaves VOV.EXE as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"
#include "e2e/terminal_modes.h"

namespace dovoze::e2e {
namespace fs = std::filesystem;
namespace {

constexpr const char* kOldStamp = "2020-05-06 14:32:11";
constexpr Milliseconds kOneSecond{1000};
constexpr tcflag_t kLineModes = ECHO | ICANON;

class StopsAndEnds : public DovozeRun {
 protected:
  void SetUp() override {
    DovozeRun::SetUp();
    ASSERT_NO_FATAL_FAILURE(PlaceSample({"--stamp", kOldStamp}));
    original_ = ReadWholeFile(SampleBeside());
  }

  // The run waits at the first question.
  void StartAtTheFirstQuestion(const RunOptions& options = {}) {
    Start(options);
    ASSERT_NO_FATAL_FAILURE(Answer(kFirstQuestionRow, ""));
    WaitForQuiet(run());
  }

  void ExpectFileAsItWas() {
    EXPECT_EQ(ReadWholeFile(SampleBeside()), original_) << "the contents changed";
    EXPECT_EQ(Describe(LocalStamp(SampleBeside())), kOldStamp);
  }

  void ExpectEndedWith(int code) {
    EXPECT_TRUE(run().Status().exited) << run().Status().ToString();
    EXPECT_EQ(run().Status().code, code) << Diagnostics();
  }

  bool WaitUntilStopped() {
    return run().WaitFor([&] { return run().ProcessState() == 'T'; });
  }

  std::string original_;
};

struct EndingSignal {
  int signal;
  const char* name;
};

void PrintTo(const EndingSignal& ending, std::ostream* out) { *out << ending.name; }
std::string NameOf(const ::testing::TestParamInfo<EndingSignal>& info) { return info.param.name; }

// ---- A terminal that stopped reading --------------------------------------------------------

class TerminalNotReading : public StopsAndEnds, public ::testing::WithParamInterface<EndingSignal> {};

// The terminal's output is full and the program waits writing a key's echo; the signal drops
// what the terminal has not taken, so the restore goes out and the process ends at once.
TEST_P(TerminalNotReading, EndsWithinASecondAndGivesTheTerminalBack) {
  ASSERT_NO_FATAL_FAILURE(StartAtTheFirstQuestion());
  ASSERT_GT(run().FillOutput(), 0u);
  run().SendKeys("l");
  run().Signal(GetParam().signal);
  ASSERT_TRUE(run().WaitForExitUnread(kOneSecond)) << "still running a second after the signal";
  ExpectEndedWith(128 + GetParam().signal);
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
  ExpectFileAsItWas();
}

INSTANTIATE_TEST_SUITE_P(StopsAndEnds, TerminalNotReading,
                         ::testing::Values(EndingSignal{SIGTERM, "SIGTERM"}, EndingSignal{SIGHUP, "SIGHUP"},
                                           EndingSignal{SIGQUIT, "SIGQUIT"}),
                         NameOf);

// ---- Job control ------------------------------------------------------------------------------

// The session leader, a shell, ignores the hang-up and so takes the only SIGHUP the terminal
// sends: the program sees the hang-up in its wait alone.
TEST_F(StopsAndEnds, AHangUpThatBringsNoSignalEndsAsSighupDoes) {
  RunOptions options;
  options.job = Launch::Job::Foreground;
  ASSERT_NO_FATAL_FAILURE(StartAtTheFirstQuestion(options));
  run().HangUp();
  ASSERT_TRUE(run().WaitForExit()) << "still running after the hang-up\n" << Diagnostics();
  ExpectEndedWith(128 + SIGHUP);
  ExpectFileAsItWas();
}

// `dovoze &`: taking the terminal stops the job (SIGTTOU); `kill %1` sends SIGTERM and SIGCONT.
// The terminal belongs to the shell then: its modes and typed keys are left alone.
TEST_F(StopsAndEnds, ABackgroundJobKilledEndsWith143) {
  RunOptions options;
  options.job = Launch::Job::Background;
  Start(options);
  ASSERT_TRUE(WaitUntilStopped()) << "the job did not stop on taking the terminal: " << run().ProcessState();
  run().SendKeys("ls\r");  // typed at the shell
  run().Signal(SIGTERM);
  run().Signal(SIGCONT);
  ASSERT_TRUE(run().WaitForExit()) << "did not end; state " << run().ProcessState() << "\n" << Diagnostics();
  ExpectEndedWith(128 + SIGTERM);
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
  EXPECT_EQ(run().InputLeftAtExit(), 3) << "the shell's typed keys were taken";
  ExpectFileAsItWas();
}

struct StopSignal {
  int signal;
  const char* name;
  bool caught;                 // SIGSTOP cannot be: only the return finds the terminal changed
  const char* typed = nullptr;  // the key that makes the terminal send it, typed in the field
};

void PrintTo(const StopSignal& stop, std::ostream* out) { *out << stop.name; }

class StopsAndReturns : public StopsAndEnds, public ::testing::WithParamInterface<StopSignal> {};

// Stopped at the first question, then back in the foreground: the shell has had the terminal
// in between (its own modes, its lines on the screen). The program takes the terminal again,
// paints the whole screen, and the run goes on to its end.
TEST_P(StopsAndReturns, GiveTheTerminalBackWhileStoppedAndRepaintOnReturn) {
  RunOptions options;
  options.job = Launch::Job::Foreground;
  ASSERT_NO_FATAL_FAILURE(StartAtTheFirstQuestion(options));
  const std::string shown = screen().Dump();
  const TerminalProperties look = screen().Properties();  // the field's cursor
  const termios raw = run().CurrentSettings();
  ASSERT_EQ(raw.c_lflag & kLineModes, 0u);

  if (GetParam().typed != nullptr) {
    run().SendKeys(GetParam().typed);
  } else {
    run().Signal(GetParam().signal);
  }
  ASSERT_TRUE(WaitUntilStopped()) << run().ProcessState();
  if (GetParam().caught) {
    // The cursor is shown and moved below the screen in bytes that may arrive apart.
    EXPECT_TRUE(run().WaitFor([&] { return screen().Properties().cursor_visible && screen().Cursor().row == 25; }))
        << "cursor left hidden, or not below the dialogue where the shell's lines go\n" << Diagnostics();
    EXPECT_EQ(run().CurrentSettings().c_lflag, run().SettingsBefore().c_lflag) << "terminal left raw";
    // The shell gets the keys in their normal mode and the cursor in the terminal's own style.
    EXPECT_TRUE(run().WaitFor([&] {
      const ModesSent away = ScanModes(run().Received());
      return away.keypad_application == false && away.cursor_style == kOwnCursorStyle;
    })) << Diagnostics();
  }
  run().SetSettings(run().SettingsBefore());
  run().WriteToTerminal("\r\n[1]+  Stopped                 dovoze\r\n$ fg\r\ndovoze\r\n");
  ASSERT_TRUE(run().WaitFor([&] { return screen().Dump() != shown; }));

  run().Signal(SIGCONT);
  EXPECT_TRUE(run().WaitFor([&] { return screen().Dump() == shown && screen().Properties() == look; }))
      << "not repainted; shown before the stop:\n" << shown << "\nnow:\n" << screen().Dump()
      << "cursor shape " << screen().Properties().cursor_shape << ", was " << look.cursor_shape;
  EXPECT_EQ(run().CurrentSettings().c_lflag & kLineModes, 0u) << "the terminal was not taken back";
  EXPECT_EQ(ScanModes(run().Received()).keypad_application, true) << "the keys not put back in their mode";
  run().SendKeys("l\r");
  for (int row = kFirstQuestionRow + 1; row <= kNumberRow; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "\r"));
  ExpectExit();
  ExpectEndedWith(0);
  EXPECT_EQ(screen().Text(kFirstQuestionRow, kFieldColumn, 1), "L") << Diagnostics();
  EXPECT_EQ(screen().Text(23, 1, 80), Padded(kNormalEnd)) << Diagnostics();
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(StopsAndEnds, StopsAndReturns,
                         ::testing::Values(StopSignal{SIGTSTP, "SIGTSTP", true}, StopSignal{SIGSTOP, "SIGSTOP", false},
                                           StopSignal{SIGTSTP, "CtrlZ", true, "\x1A"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-Z, then `kill %1`, which sends SIGTERM and SIGCONT: a way to leave without a change.
TEST_F(StopsAndEnds, AStoppedRunThatIsKilledEndsWith143AndLeavesTheFileAsItWas) {
  RunOptions options;
  options.job = Launch::Job::Foreground;
  ASSERT_NO_FATAL_FAILURE(StartAtTheFirstQuestion(options));
  run().SendKeys("\x1A");
  ASSERT_TRUE(WaitUntilStopped()) << run().ProcessState();
  run().Signal(SIGTERM);
  run().Signal(SIGCONT);
  ExpectExit();
  ExpectEndedWith(128 + SIGTERM);
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
  ExpectFileAsItWas();
}

// Back from a stop, the next stop must find the program's own handler again, not the default
// one that stops the process with the terminal left raw.
TEST_F(StopsAndEnds, EveryStopAfterAReturnGivesTheTerminalBackAgain) {
  RunOptions options;
  options.job = Launch::Job::Foreground;
  ASSERT_NO_FATAL_FAILURE(StartAtTheFirstQuestion(options));
  for (int stop = 1; stop <= 3; ++stop) {
    SCOPED_TRACE("stop " + std::to_string(stop));
    run().Signal(SIGTSTP);
    ASSERT_TRUE(WaitUntilStopped()) << run().ProcessState();
    EXPECT_EQ(run().CurrentSettings().c_lflag, run().SettingsBefore().c_lflag) << "terminal left raw";
    run().Signal(SIGCONT);
    ASSERT_TRUE(run().WaitFor([&] { return (run().CurrentSettings().c_lflag & kLineModes) == 0; }))
        << "the terminal was not taken back\n" << Diagnostics();
  }
  run().SendKeys("l\r");
  for (int row = kFirstQuestionRow + 1; row <= kNumberRow; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "\r"));
  ExpectExit();
  ExpectEndedWith(0);
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
}

// ---- Where the shell's prompt goes -------------------------------------------------------------

struct Ending {
  const char* name;
  const char* typed;  // in the field, or then the signal sent
  int signal;
  int shell_status;   // $? as a shell shows it
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class EndsInAField : public StopsAndEnds, public ::testing::WithParamInterface<Ending> {};

// The cursor waits in the field; an end that writes no final line still leaves it below the
// screen, so that the shell's prompt is not glued to the question.
TEST_P(EndsInAField, LeaveTheCursorOnAFreshLineBelowTheScreen) {
  ASSERT_NO_FATAL_FAILURE(StartAtTheFirstQuestion());
  if (*GetParam().typed != '\0') run().SendKeys(GetParam().typed);
  if (GetParam().signal != 0) run().Signal(GetParam().signal);
  ExpectExit();
  const ExitStatus status = run().Status();
  EXPECT_EQ(status.exited ? status.code : 128 + status.signal, GetParam().shell_status) << status.ToString();
  EXPECT_TRUE(CursorOnAFreshLine(screen()));
  EXPECT_EQ(screen().Text(kFirstQuestionRow, 1, 49), kPrompts[0]) << "the screen was not left as drawn";
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
  ExpectFileAsItWas();
}

INSTANTIATE_TEST_SUITE_P(StopsAndEnds, EndsInAField,
                         ::testing::Values(Ending{"CtrlBackslash", "\x1C", 0, 128 + SIGQUIT},
                                           Ending{"SIGTERM", "", SIGTERM, 128 + SIGTERM},
                                           Ending{"SIGUSR1", "", SIGUSR1, 128 + SIGUSR1},
                                           Ending{"SIGHUPAfterTyping", "h", SIGHUP, 128 + SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Every other ending ---------------------------------------------------------------------

class OtherEndingSignals : public StopsAndEnds, public ::testing::WithParamInterface<EndingSignal> {};

// The process ends by the signal itself, as it would have without the program's handler.
TEST_P(OtherEndingSignals, GiveTheTerminalBackThenEndByTheSignal) {
  RunOptions options;
  // A sanitizer's own report of a crash signal is an end of its own: here the default is wanted.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.extra_environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                      ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0");
  ASSERT_NO_FATAL_FAILURE(StartAtTheFirstQuestion(options));
  run().Signal(GetParam().signal);
  ExpectExit();
  EXPECT_TRUE(run().Status().signalled) << run().Status().ToString();
  EXPECT_EQ(run().Status().signal, GetParam().signal) << run().Status().ToString();
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
  ExpectFileAsItWas();
}

INSTANTIATE_TEST_SUITE_P(
    StopsAndEnds, OtherEndingSignals,
    ::testing::Values(EndingSignal{SIGUSR1, "SIGUSR1"}, EndingSignal{SIGUSR2, "SIGUSR2"},
                      EndingSignal{SIGALRM, "SIGALRM"}, EndingSignal{SIGPWR, "SIGPWR"},
                      EndingSignal{SIGXCPU, "SIGXCPU"}, EndingSignal{SIGVTALRM, "SIGVTALRM"},
                      EndingSignal{SIGPROF, "SIGPROF"}, EndingSignal{SIGSEGV, "SIGSEGV"},
                      EndingSignal{SIGBUS, "SIGBUS"}, EndingSignal{SIGFPE, "SIGFPE"}, EndingSignal{SIGILL, "SIGILL"},
                      EndingSignal{SIGABRT, "SIGABRT"}, EndingSignal{SIGTRAP, "SIGTRAP"},
                      EndingSignal{SIGSYS, "SIGSYS"}),
    NameOf);

// ---- Out of memory ----------------------------------------------------------------------------

long AddressSpaceKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmSize:")) return std::stol(line.substr(7));
  }
  return -1;
}

// The address space held at what the program has, then a terminal so large that its screen
// needs more: the allocation fails while the question waits.
TEST_F(StopsAndEnds, RunningOutOfMemorySaysSoOnceAndEndsWithThree) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the process itself when memory runs out";
#endif
  ASSERT_NO_FATAL_FAILURE(StartAtTheFirstQuestion());
  const long kib = AddressSpaceKib(run().Pid());
  ASSERT_GT(kib, 0);
  const rlimit limit{static_cast<rlim_t>(kib) * 1024, static_cast<rlim_t>(kib) * 1024};
  ASSERT_EQ(::prlimit(run().Pid(), RLIMIT_AS, &limit, nullptr), 0) << std::strerror(errno);
  run().SetWindowSize(1000, 1000);
  ExpectExit();
  ExpectEndedWith(3);
  const std::string& received = run().Received();
  const std::size_t at = received.find("dovoze: out of memory\r\n");
  EXPECT_NE(at, std::string::npos) << Diagnostics();
  EXPECT_EQ(received.find("dovoze:", at + 1), std::string::npos) << "more than one line";
  EXPECT_EQ(screen().Text(24, 1, 21), "dovoze: out of memory") << "not on a line of its own below the screen";
  EXPECT_TRUE(CursorOnAFreshLine(screen()));
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
  ExpectFileAsItWas();
}

}  // namespace
}  // namespace dovoze::e2e
