// What the environment decides about the output: the character set, the cursor's shapes, and
// whether an erase fills with the current background (read from compiled terminfo entries,
// three of which are kept in data/terminfo as the database has them).
#include "platform/host/terminal_traits.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

namespace dovoze::host {
namespace {

namespace fs = std::filesystem;

const std::string kTerminfo = std::string(HOST_TEST_DATA) + "/terminfo";

GetEnv EnvironmentOf(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> const char* {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

bool Utf8Of(std::map<std::string, std::string> variables, bool installed = false) {
  return TraitsOf(EnvironmentOf(std::move(variables)), [installed] { return installed; }).utf8;
}

TEST(TerminalTraits, TheFirstLocaleVariableSetDecidesUtf8InstalledOrNot) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    bool utf8;
  };
  const Case cases[] = {
      {"LANG of a locale not installed", {{"LANG", "en_US.UTF-8"}}, true},
      {"LC_CTYPE as sent over ssh from a Mac", {{"LC_CTYPE", "UTF-8"}}, true},
      {"lower case, no hyphen", {{"LANG", "de_DE.utf8"}}, true},
      {"with a modifier", {{"LANG", "sr_RS.UTF-8@latin"}}, true},
      {"LC_ALL wins over LANG", {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, false},
      {"LC_CTYPE wins over LANG", {{"LC_CTYPE", "POSIX"}, {"LANG", "C.UTF-8"}}, false},
      {"an empty LC_ALL is passed over", {{"LC_ALL", ""}, {"LANG", "C.UTF-8"}}, true},
      {"an empty LC_CTYPE is passed over", {{"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}}, true},
      {"another character set", {{"LANG", "de_DE.ISO-8859-1"}}, false},
      {"nothing set", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Of(c.variables), c.utf8) << c.name;
}

TEST(TerminalTraits, ANameThatDoesNotSayIsAskedOfTheInstalledLocale) {
  EXPECT_TRUE(Utf8Of({{"LANG", "en_US"}}, true));
  EXPECT_FALSE(Utf8Of({{"LANG", "en_US"}}, false));
  EXPECT_TRUE(Utf8Of({{"LANG", "en_US.UTF-8"}}, false)) << "a name that says needs no installed locale";
}

TEST(TerminalTraits, OnlyTheLinuxConsoleTakesItsOwnCursorSize) {
  EXPECT_EQ(CursorShapesOf("linux"), CursorShapes::ConsoleSize);
  EXPECT_EQ(CursorShapesOf("linux-16color"), CursorShapes::ConsoleSize);
  for (const char* term : {"xterm-256color", "screen.linux", "tmux-256color", "", "vt100"}) {
    EXPECT_EQ(CursorShapesOf(term), CursorShapes::Styles) << term;
  }
}

TEST(TerminalTraits, BackgroundEraseFromTheCompiledEntry) {
  const std::vector<std::string> directories = {"/nonexistent", kTerminfo};
  EXPECT_EQ(TerminfoBackgroundErase("xterm-256color", directories), true) << "an entry with 32-bit numbers";
  EXPECT_EQ(TerminfoBackgroundErase("linux", directories), true);
  EXPECT_EQ(TerminfoBackgroundErase("screen", directories), false);
  EXPECT_EQ(TerminfoBackgroundErase("no-such-terminal", directories), std::nullopt);
  EXPECT_EQ(TerminfoBackgroundErase("../x/xterm-256color", directories), std::nullopt);
}

TEST(TerminalTraits, EntriesUnderTheHexadecimalCodeOfTheirFirstLetterAreFound) {
  fs::path root = fs::temp_directory_path() / ("dovoze-terminfo-" + std::to_string(::getpid()));
  fs::create_directories(root / "73");
  fs::copy_file(kTerminfo + "/s/screen", root / "73" / "screen");
  EXPECT_EQ(TerminfoBackgroundErase("screen", {root.string()}), false);
  fs::remove_all(root);
}

TEST(TerminalTraits, WithoutAnEntryScreenAloneIsTakenToEraseInTheDefaultBackground) {
  struct Case {
    const char* term;
    std::optional<bool> terminfo;
    bool fills;
  };
  for (Case c : {Case{"screen", std::nullopt, false}, Case{"screen.xterm-256color", std::nullopt, false},
                 Case{"screen-bce", std::nullopt, true}, Case{"xterm-256color", std::nullopt, true},
                 Case{"screen", true, true}, Case{"xterm-kitty", false, false}}) {
    EXPECT_EQ(EraseFillsBackground(c.term, c.terminfo), c.fills) << c.term;
  }
}

TEST(TerminalTraits, TerminfoDirectoriesInTheirOrder) {
  GetEnv env = EnvironmentOf({{"TERMINFO", "/mine"}, {"HOME", "/home/u"}, {"TERMINFO_DIRS", "/a::/b"}});
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> want = {"/mine", "/home/u/.terminfo", "/a"};
  want.insert(want.end(), system.begin(), system.end());
  want.push_back("/b");
  want.insert(want.end(), system.begin(), system.end());
  EXPECT_EQ(TerminfoDirectories(env), want);
  EXPECT_EQ(TerminfoDirectories(EnvironmentOf({})), system);
}

TEST(TerminalTraits, AllOfItFromTheEnvironment) {
  GetEnv env = EnvironmentOf({{"TERM", "screen"}, {"TERMINFO", kTerminfo}, {"LANG", "C.UTF-8"}});
  TerminalTraits traits = TraitsOf(env, [] { return false; });
  EXPECT_TRUE(traits.utf8);
  EXPECT_EQ(traits.cursor_shapes, CursorShapes::Styles);
  EXPECT_FALSE(traits.erase_fills_background);
  traits = TraitsOf(EnvironmentOf({{"TERM", "linux"}, {"TERMINFO", kTerminfo}}), [] { return false; });
  EXPECT_FALSE(traits.utf8);
  EXPECT_EQ(traits.cursor_shapes, CursorShapes::ConsoleSize);
  EXPECT_TRUE(traits.erase_fills_background);
}

}  // namespace
}  // namespace dovoze::host
