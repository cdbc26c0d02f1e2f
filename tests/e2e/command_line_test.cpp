// The command line: --help and --version answer and end, and a line that makes no run is
// refused with exit code 2; none of them draws, sets the terminal's modes or touches VOV.EXE.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {

// Both parameterised tests take their rows from this type, but the two text fields are compared
// only in the run without a terminal; the terminal run uses the arguments and the exit code. The
// name becomes the end of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ArgumentCase {
  const char* name;
  std::vector<std::string> arguments;
  int exit_code;
  std::string out_begins;  // what standard output starts with; empty: nothing at all
  std::string err_names;   // what the one line on standard error names; empty: no line
};

// Googletest finds this through the argument's namespace and prints the case by name in its
// messages, instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ArgumentCase& c) { return out << c.name; }

const std::string kUsageBegins = "Usage: dovoze ";
// The line end belongs to the expected text: with it, starts_with compares the whole first line,
// so a longer version with the same beginning does not pass.
const std::string kVersionLine = std::string("dovoze ") + DOVOZE_VERSION + "\n";

// A terminal's output processing sends "\r\n" for each "\n", so text caught from a pipe needs the
// same change before the two can be compared: "a\nb\n" becomes "a\r\nb\r\n".
std::string WithTerminalLineEnds(const std::string& text) {
  std::string shown;
  for (char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return shown;
}

// Returns the full timespec, since a rewrite within the same second shows only in the nanoseconds.
// A failed stat is recorded as a test failure and yields a zero time, because st starts zeroed.
timespec Modified(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

class Arguments : public DovozeRun, public ::testing::WithParamInterface<ArgumentCase> {};

// Without a terminal: which stream gets what.
TEST_P(Arguments, AnswerOnTheirOwnStreamsWithoutATerminal) {
  const ArgumentCase& c = GetParam();
  // The first element is both the path RunCommand executes and the program's own argv[0].
  std::vector<std::string> argv = {Binary().string()};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  CommandResult result = RunCommand(argv, Environment({}), WorkDirectory().string(), true);
  // These two checks stop the test, because the exit code means nothing for a run that was killed:
  // RunCommand then leaves it at -1.
  ASSERT_TRUE(result.finished);
  ASSERT_TRUE(result.status.exited) << result.status.ToString();
  EXPECT_EQ(result.status.code, c.exit_code);
  if (c.out_begins.empty()) {
    EXPECT_EQ(result.out, "");
  } else {
    EXPECT_TRUE(result.out.starts_with(c.out_begins)) << result.out;
  }
  if (c.err_names.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    // The first line end must also be the last byte. Empty text would pass this comparison, as
    // npos equals 0 - 1 in size_t, but it fails the search for the name that follows.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
    EXPECT_NE(result.err.find(c.err_names), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--help"), std::string::npos) << "no pointer to --help: " << result.err;
  }
}

// In a terminal, beside a VOV.EXE that a run would find: only the text, and nothing changed.
TEST_P(Arguments, LeaveTheTerminalAndVovExeAsTheyWere) {
  const ArgumentCase& c = GetParam();
  // The stamp lies years back, so touching the file to the present would show in the comparison of
  // times at the end.
  PlaceSample({"--stamp", "2020-05-06 14:32:10"});
  const std::string original = ReadWholeFile(SampleBeside());
  const timespec stamp = Modified(SampleBeside());
  RunOptions options;
  options.arguments = c.arguments;
  Start(options);
  ExpectExit();
  EXPECT_TRUE(run().Status().exited) << Diagnostics();
  EXPECT_EQ(run().Status().code, c.exit_code) << Diagnostics();
  // Terminal control sequences begin with the escape byte, so its absence covers cursor moves,
  // colours and mode changes at once.
  EXPECT_EQ(run().Received().find('\x1B'), std::string::npos) << "drew or set modes:\n" << Diagnostics();
  EXPECT_EQ(run().Received().find('\a'), std::string::npos) << "beeped";
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
  EXPECT_EQ(ReadWholeFile(SampleBeside()), original);
  EXPECT_EQ(Modified(SampleBeside()).tv_sec, stamp.tv_sec);
  EXPECT_EQ(Modified(SampleBeside()).tv_nsec, stamp.tv_nsec);
}

// Help wins over the version in either order, yet an unknown option wins even over a help option
// before it. The cycle values sit on two separate limits: 256 is one above the range, while 0255
// is in range but has four characters. A line end or delete character is expected back as "?",
// which keeps the message on one line. The literal with \x7F is split because a hex escape takes
// every hex digit after it, and would swallow the "b".
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Arguments,
    ::testing::Values(
        ArgumentCase{"Help", {"--help"}, 0, kUsageBegins, ""},
        ArgumentCase{"ShortHelp", {"-h"}, 0, kUsageBegins, ""},
        ArgumentCase{"Version", {"--version"}, 0, kVersionLine, ""},
        ArgumentCase{"ShortVersion", {"-V"}, 0, kVersionLine, ""},
        ArgumentCase{"HelpBeforeTheVersion", {"--help", "--version"}, 0, kUsageBegins, ""},
        ArgumentCase{"HelpAfterTheVersion", {"-V", "-h"}, 0, kUsageBegins, ""},
        ArgumentCase{"HelpWithARun", {"--set", "touch=h", "--help", "VOV.EXE"}, 0, kUsageBegins, ""},
        ArgumentCase{"UnknownOption", {"--patch"}, 2, "", "'--patch'"},
        ArgumentCase{"OptionInCapitals", {"--HELP"}, 2, "", "'--HELP'"},
        ArgumentCase{"JoinedShortOptions", {"-hV"}, 2, "", "'-hV'"},
        ArgumentCase{"UnknownOptionBesideHelp", {"--help", "--patch"}, 2, "", "'--patch'"},
        ArgumentCase{"EmptyFileName", {""}, 2, "", "''"},
        ArgumentCase{"TwoFiles", {"--show", "a", "b"}, 2, "", "'b'"},
        ArgumentCase{"ShowAndSet", {"--show", "--set", "touch=H"}, 2, "", "'--set'"},
        ArgumentCase{"ShowWithABackup", {"--show", "--backup"}, 2, "", "'--backup'"},
        ArgumentCase{"UnknownSetting", {"--set", "colour=red"}, 2, "", "'colour'"},
        ArgumentCase{"SettingInCapitals", {"--set", "TOUCH=H"}, 2, "", "'TOUCH'"},
        ArgumentCase{"TouchRefused", {"--set", "touch=X"}, 2, "", "'touch=X'"},
        ArgumentCase{"TouchTwoLetters", {"--set", "touch=HL"}, 2, "", "'touch=HL'"},
        ArgumentCase{"FlagEmpty", {"--set", "process-sfx="}, 2, "", "'process-sfx='"},
        ArgumentCase{"FlagRefused", {"--set", "ignore-time=1"}, 2, "", "'ignore-time=1'"},
        ArgumentCase{"CyclesAbove255", {"--set", "error-cycles=256"}, 2, "", "'error-cycles=256'"},
        ArgumentCase{"CyclesLongerThanTheField", {"--set", "error-cycles=0255"}, 2, "", "'error-cycles=0255'"},
        ArgumentCase{"CyclesNegative", {"--set", "error-cycles=-1"}, 2, "", "'error-cycles=-1'"},
        ArgumentCase{"SettingTwice", {"--set", "touch=H", "touch=l"}, 2, "", "'touch' is given twice"},
        ArgumentCase{"LineEndInside", {"--set", "touch=a\nb"}, 2, "", "'touch=a?b'"},
        ArgumentCase{"DeleteInside", {"--set", "touch=a\x7F" "b"}, 2, "", "'touch=a?b'"}),
    [](const auto& info) { return std::string(info.param.name); });

class Help : public DovozeRun {};

// What a user needs before the first run: where VOV.EXE is looked for, how to leave without a
// change, and every exit code.
TEST_F(Help, SaysWhereVovExeIsLookedForHowToLeaveAndTheExitCodes) {
  CommandResult result = RunCommand({Binary().string(), "--help"}, Environment({}), WorkDirectory().string(), true);
  ASSERT_TRUE(result.finished);
  // Each phrase must stand unbroken in the help: one wrapped over two lines would not be found.
  for (const char* words : {"directory that holds dovoze", "PATH", "Ctrl+\\", "Ctrl+Z", "kill %1", "80 x 24", "ulimit -n",
                            "--show", "--set NAME=VALUE", "--backup", "touch=H|L|C", "error-cycles=",
                            "VOV.EXE.orig"}) {
    EXPECT_NE(result.out.find(words), std::string::npos) << words << " missing from\n" << result.out;
  }
  // The codes are searched from this heading on, so that numbers elsewhere in the help cannot
  // stand in for a missing entry.
  const std::size_t codes_at = result.out.find("Exit status:");
  ASSERT_NE(codes_at, std::string::npos) << result.out;
  const std::string codes = result.out.substr(codes_at);
  // The line end, the two spaces and the closing space tie each pattern to a whole entry: "\n  1 "
  // matches neither the entry for 10 nor the one for 129.
  for (const char* code : {"\n  0 ", "\n  255 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  129, 131, 143 ", "\n  4 ",
                           "\n  5 ", "\n  6 ", "\n  7 ", "\n  8 ", "\n  9 ", "\n  10 ", "\n  11 "}) {
    const std::size_t at = codes.find(code);
    EXPECT_NE(at, std::string::npos) << "exit code" << code << " missing from\n" << codes;
    if (at != std::string::npos) {
      // Searching again from one byte past the first match finds a second entry for the same code.
      EXPECT_EQ(codes.find(code, at + 1), std::string::npos) << "exit code" << code << " twice in\n" << codes;
    }
  }
  for (std::size_t begin = 0, end; begin < result.out.size(); begin = end + 1) {
    // The width leaves out the line end and counts bytes, so a line of exactly 80 ASCII characters
    // still passes.
    end = result.out.find('\n', begin);
    EXPECT_LE(end - begin, 80u) << "wider than a terminal: " << result.out.substr(begin, end - begin);
  }
}

// An answer that cannot be written is a failure, told on standard error.
TEST_F(Help, ThatCannotBeWrittenFailsWithAMessage) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    // Opening /dev/full succeeds but writes to it fail with "no space left", so the error appears
    // only once the program writes or flushes. The binary and the option arrive as $0 and $1 and
    // need no quoting inside the script; exec replaces the shell, so the status is the program's
    // own.
    CommandResult result = RunCommand({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", Binary().string(), option},
                                      Environment({}), WorkDirectory().string(), true);
    ASSERT_TRUE(result.finished);
    EXPECT_TRUE(result.status.exited && result.status.code != 0) << result.status.ToString();
    EXPECT_EQ(result.err, "dovoze: cannot write to standard output\n");
  }
}

// The whole help text reaches the terminal as it reaches a pipe.
TEST_F(Help, InATerminalIsTheSameText) {
  CommandResult piped = RunCommand({Binary().string(), "--help"}, Environment({}), WorkDirectory().string(), true);
  RunOptions options;
  options.arguments = {"--help"};
  Start(options);
  ExpectExit();
  // Comparing everything received, not searching in it, also rules out extra bytes before or after
  // the text.
  EXPECT_EQ(run().Received(), WithTerminalLineEnds(piped.out));
}

}  // namespace
}  // namespace dovoze::e2e
