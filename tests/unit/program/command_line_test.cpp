// The runs the command line makes: which mode, which file, and each setting as its question
// would take it typed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "installer/command_line.h"

namespace dovoze {
namespace {

// The base style has slash_help off, so "/?" counts as a file name under it; the test that needs
// it on changes a copy.
const CommandLineStyle kStyle = {.version = "8.01", .slash_help = false, .leaving = "", .needs = "", .no_screen = ""};

// One row of the table. The defaults stand for "not given", so a row states only what its
// arguments change. Since the test compares every field after the name and arguments, a setting
// that turns up unasked fails the row too.
struct RunCase {
  const char* name;
  // The views point at string literals, which outlive the copies of the row that the test
  // framework keeps; a view of a temporary string would dangle.
  std::vector<std::string_view> args;
  RunMode mode;
  std::optional<std::string> file = std::nullopt;
  bool backup = false;
  std::optional<uint8_t> touch = std::nullopt;
  // The first entry belongs to ignore-time: "ignore-time=y" with the other two answered n expects
  // Y, N, N. An empty entry is a setting that was not given.
  std::array<std::optional<uint8_t>, 3> flags{};
  // Empty differs from zero: "error-cycles=-0" must give 0, while a bare "--set" must leave this
  // empty.
  std::optional<uint16_t> cycles = std::nullopt;
};

// Lets a failing test print the row by its name; it has to stay in RunCase's namespace to be
// found.
std::ostream& operator<<(std::ostream& out, const RunCase& c) { return out << c.name; }

class Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runs, AreReadAsTheQuestionsWouldTakeThem) {
  const RunCase& c = GetParam();
  const CommandLine line = ReadCommandLine(c.args, kStyle);
  // The message is evaluated only on failure, when the line holds an answer instead of a request.
  // Stopping here also keeps the std::get below from throwing.
  ASSERT_TRUE(std::holds_alternative<RunRequest>(line)) << std::get<CommandLineAnswer>(line).err;
  const RunRequest& request = std::get<RunRequest>(line);
  EXPECT_EQ(request.mode, c.mode);
  // Turned into an optional string so that no file stays distinct from a file with an empty name.
  EXPECT_EQ(request.file ? std::optional<std::string>(request.file->str()) : std::nullopt, c.file);
  EXPECT_EQ(request.backup, c.backup);
  EXPECT_EQ(request.settings.touch, c.touch);
  EXPECT_EQ(request.settings.flags, c.flags);
  EXPECT_EQ(request.settings.cycles, c.cycles);
}

// The designated initializers must follow the order of RunCase's fields. The lambda at the end
// makes each row's name part of its test's name, so names must be unique and hold no blanks or
// dashes.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Runs,
    ::testing::Values(
        RunCase{.name = "Nothing", .args = {}, .mode = RunMode::Dialogue},
        RunCase{.name = "AFile", .args = {"/tmp/VOV.EXE"}, .mode = RunMode::Dialogue, .file = "/tmp/VOV.EXE"},
        RunCase{.name = "AFileThatLooksLikeAnOption", .args = {"--", "--show"}, .mode = RunMode::Dialogue,
                .file = "--show"},
        RunCase{.name = "ADash", .args = {"-"}, .mode = RunMode::Dialogue, .file = "-"},
        RunCase{.name = "Show", .args = {"--show"}, .mode = RunMode::Show},
        RunCase{.name = "ShowAFile", .args = {"--show", "x"}, .mode = RunMode::Show, .file = "x"},
        RunCase{.name = "BackupOfTheDialogue", .args = {"--backup"}, .mode = RunMode::Dialogue, .backup = true},
        RunCase{.name = "SetNothing", .args = {"--set"}, .mode = RunMode::Set},
        RunCase{.name = "SetInAnyCase",
                .args = {"--set", "touch=l", "ignore-time=y", "accept-high-dates=N", "process-sfx=n"},
                .mode = RunMode::Set,
                .touch = 'L',
                .flags = {'Y', 'N', 'N'}},
        RunCase{.name = "SetOptionsAnywhere", .args = {"f", "--set", "touch=C", "--backup"}, .mode = RunMode::Set,
                .file = "f", .backup = true, .touch = 'C'},
        RunCase{.name = "SetAFileWithAnEqualsSign", .args = {"--set", "touch=H", "--", "a=b"}, .mode = RunMode::Set,
                .file = "a=b", .touch = 'H'},
        RunCase{.name = "CyclesDecimal", .args = {"--set", "error-cycles=255"}, .mode = RunMode::Set, .cycles = 255},
        RunCase{.name = "CyclesHexInSmallLetters", .args = {"--set", "error-cycles=$ff"}, .mode = RunMode::Set,
                .cycles = 255},
        RunCase{.name = "CyclesWithBlanks", .args = {"--set", "error-cycles= 7 "}, .mode = RunMode::Set, .cycles = 7},
        RunCase{.name = "CyclesSigned", .args = {"--set", "error-cycles=+0"}, .mode = RunMode::Set, .cycles = 0},
        RunCase{.name = "CyclesMinusZero", .args = {"--set", "error-cycles=-0"}, .mode = RunMode::Set, .cycles = 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, SlashQuestionMarkIsHelpWhereTheMachineSaysSo) {
  const std::vector<std::string_view> args = {"/?"};
  CommandLineStyle windows = kStyle;
  windows.slash_help = true;
  const CommandLine help = ReadCommandLine(args, windows);
  ASSERT_TRUE(std::holds_alternative<CommandLineAnswer>(help));
  EXPECT_EQ(std::get<CommandLineAnswer>(help).out, UsageText(windows));
  // The comparison above has UsageText on both sides, so this checks separately that the text
  // mentions the option.
  EXPECT_NE(UsageText(windows).find("/?"), std::string::npos);
  const CommandLine file = ReadCommandLine(args, kStyle);
  ASSERT_TRUE(std::holds_alternative<RunRequest>(file));
  EXPECT_EQ(std::get<RunRequest>(file).file->str(), "/?");
}

}  // namespace
}  // namespace dovoze
