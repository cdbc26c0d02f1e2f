// What the environment decides about the output: the character set, the cursor's shapes,
// whether an erase fills with the current background and whether the terminal can place its
// cursor at all (read from compiled terminfo entries, four of which are kept in data/terminfo
// as the database has them).
#include "platform/host/terminal_traits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace dovoze::host {
namespace {

namespace fs = std::filesystem;

// The entries are filed here under the first letter of their name, such as l/linux, so this one
// directory can stand for a whole terminfo database.
const std::string kTerminfo = std::string(HOST_TEST_DATA) + "/terminfo";

// The returned function owns the variables, so a pointer it hands out stays good only while that
// function lives. A name not in the map gives null, which differs from a variable set to an empty
// string; the locale cases rely on that difference.
GetEnv EnvironmentOf(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> const char* {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

// Keeps two answers apart: nullopt when no entry could be read, false when an entry was read and
// says the terminal does not fill with the background.
std::optional<bool> BackgroundErase(std::string_view term, const std::vector<std::string>& directories) {
  const std::optional<TerminfoEntry> entry = ReadTerminfoEntry(term, directories);
  return entry ? std::optional(entry->background_erase) : std::nullopt;
}

// The flag installed is what the locale callback would answer. It defaults to false, so a true
// result then comes from the variables alone.
bool Utf8Of(std::map<std::string, std::string> variables, bool installed = false) {
  return TraitsOf(EnvironmentOf(std::move(variables)), [installed] { return installed; }).utf8;
}

// The variables are tried in the order LC_ALL, LC_CTYPE, LANG, and the first that is not empty
// decides, even when a later one names UTF-8. With LC_ALL=C and LANG=en_US.UTF-8 the answer is
// false.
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
      {"LC_ALL wins over LC_CTYPE", {{"LC_ALL", "C"}, {"LC_CTYPE", "C.UTF-8"}}, false},
      {"LC_ALL wins over LC_CTYPE, saying UTF-8", {{"LC_ALL", "C.UTF-8"}, {"LC_CTYPE", "C"}}, true},
      {"an empty LC_ALL is passed over", {{"LC_ALL", ""}, {"LANG", "C.UTF-8"}}, true},
      {"an empty LC_CTYPE is passed over", {{"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}}, true},
      {"another character set", {{"LANG", "de_DE.ISO-8859-1"}}, false},
      {"nothing set", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Of(c.variables), c.utf8) << c.name;
}

// The name en_US carries no character set, so the result follows the callback both ways. With
// .UTF-8 in the name, a callback answering false changes nothing.
TEST(TerminalTraits, ANameThatDoesNotSayIsAskedOfTheInstalledLocale) {
  EXPECT_TRUE(Utf8Of({{"LANG", "en_US"}}, true));
  EXPECT_FALSE(Utf8Of({{"LANG", "en_US"}}, false));
  EXPECT_TRUE(Utf8Of({{"LANG", "en_US.UTF-8"}}, false)) << "a name that says needs no installed locale";
}

// The name counts as the console when it is linux or goes on from it, as linux-16color does. In
// screen.linux the word comes later, so the cursor styles apply.
TEST(TerminalTraits, OnlyTheLinuxConsoleTakesItsOwnCursorSize) {
  EXPECT_EQ(CursorShapesOf("linux"), CursorShapes::ConsoleSize);
  EXPECT_EQ(CursorShapesOf("linux-16color"), CursorShapes::ConsoleSize);
  for (const char* term : {"xterm-256color", "screen.linux", "tmux-256color", "", "vt100"}) {
    EXPECT_EQ(CursorShapesOf(term), CursorShapes::Styles) << term;
  }
}

TEST(TerminalTraits, RxvtAndMltermDrawTheirCursorInTheirDefaultForeground) {
  for (const char* term : {"rxvt-unicode-256color", "rxvt", "mlterm", "mlterm-256color"}) {
    EXPECT_TRUE(CursorInDefaultForeground(term)) << term;
  }
  for (const char* term : {"xterm-256color", "st-256color", "screen", "linux", ""}) {
    EXPECT_FALSE(CursorInDefaultForeground(term)) << term;
  }
}

TEST(TerminalTraits, BackgroundEraseFromTheCompiledEntry) {
  // The missing directory comes first to show that the search goes on to the next one instead of
  // giving up.
  const std::vector<std::string> directories = {"/nonexistent", kTerminfo};
  EXPECT_EQ(BackgroundErase("xterm-256color", directories), true) << "an entry with 32-bit numbers";
  EXPECT_EQ(BackgroundErase("linux", directories), true);
  // False and not nullopt: the entry was found, and it lacks the capability.
  EXPECT_EQ(BackgroundErase("screen", directories), false);
  EXPECT_EQ(BackgroundErase("no-such-terminal", directories), std::nullopt);
  // A name with slashes in it yields no entry, so TERM cannot be used as a path.
  EXPECT_EQ(BackgroundErase("../x/xterm-256color", directories), std::nullopt);
}

TEST(TerminalTraits, CursorAddressingFromTheCompiledEntry) {
  const std::vector<std::string> directories = {kTerminfo};
  for (const char* term : {"xterm-256color", "linux", "screen"}) {
    const std::optional<TerminfoEntry> entry = ReadTerminfoEntry(term, directories);
    ASSERT_TRUE(entry) << term;
    EXPECT_TRUE(entry->cursor_address) << term;
  }
  // This entry can be read, so the false below comes from its contents and not from a failed
  // lookup.
  const std::optional<TerminfoEntry> dumb = ReadTerminfoEntry("dumb", directories);
  ASSERT_TRUE(dumb);
  EXPECT_FALSE(dumb->cursor_address);
}

// A directory of its own for each test, removed at the end.
struct ScratchDirectory {
  // The name is unique per process and test, not per instance. The loops below make one for each
  // case, which works because the last one is destroyed, and its tree removed, before the next is
  // made. Two alive at once in a test would share a tree, and the first to go would delete it for
  // both.
  fs::path root = fs::temp_directory_path() /
                  ("dovoze-terminfo-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ScratchDirectory() { fs::create_directories(root); }
  // A symbolic link in the tree is removed as a link; what it points to, such as /dev/zero, is
  // left alone.
  ~ScratchDirectory() { fs::remove_all(root); }
};

// A file that cannot be opened gives an empty string and no error.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The kept entry is copied to the hexadecimal directory only, so a lookup that tried just the
// letter would give nullopt. For screen the letter s is 0x73, and the expected false still proves
// the entry was found.
TEST(TerminalTraits, EntriesUnderTheHexadecimalCodeOfTheirFirstLetterAreFound) {
  struct Case {
    const char* term;
    const char* hex;  // lower case, as the database writes it
    bool bce;
  };
  for (Case c : {Case{"screen", "73", false}, Case{"linux", "6c", true}}) {
    ScratchDirectory scratch;
    fs::create_directories(scratch.root / c.hex);
    fs::copy_file(kTerminfo + "/" + c.term[0] + "/" + c.term, scratch.root / c.hex / c.term);
    EXPECT_EQ(BackgroundErase(c.term, {scratch.root.string()}), c.bce) << c.term;
  }
}

// A compiled entry made by hand: the legacy header, a one-letter name, the booleans given, and
// one more byte set after them, where a reader that looks past the booleans would find it.
std::string HandMadeEntry(const std::vector<uint8_t>& booleans) {
  // Numbers in the file are 16 bits, low byte first: 29 becomes the bytes 1D 00.
  auto word = [](std::size_t value) { return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; };
  // Six words make the 12-byte header: the magic number, the size of the names, then the counts of
  // booleans, numbers and strings and the size of the string table. The names take 2 bytes, the x
  // and the null added next, so the booleans start at offset 14.
  std::string entry = word(0432) + word(2) + word(booleans.size()) + word(0) + word(0) + word(0) + "x";
  entry += '\0';
  entry.append(booleans.begin(), booleans.end());
  // With 28 booleans this byte has index 28, just where bce would be. A reader that ignored the
  // count would take it for a bce that is set.
  entry += '\1';
  return entry;
}

TEST(TerminalTraits, BceIsTheTwentyNinthBoolean) {
  struct Case {
    const char* name;
    std::vector<uint8_t> booleans;
    bool bce;
  };
  // Counting from zero, the twenty-ninth boolean has index 28. This vector and its inverse catch a
  // reader that is off by one in either direction.
  std::vector<uint8_t> only_bce(29, 0);
  only_bce[28] = 1;
  std::vector<uint8_t> all_but_bce(29, 1);
  all_but_bce[28] = 0;
  const Case cases[] = {
      {"28 booleans, every one set: no bce among them", std::vector<uint8_t>(28, 1), false},
      {"29 booleans, only the last set", only_bce, true},
      {"29 booleans, all but the last set", all_but_bce, false},
  };
  for (const Case& c : cases) {
    ScratchDirectory scratch;
    fs::create_directories(scratch.root / "x");
    std::ofstream(scratch.root / "x" / "x", std::ios::binary) << HandMadeEntry(c.booleans);
    EXPECT_EQ(BackgroundErase("x", {scratch.root.string()}), c.bce) << c.name;
  }
}

// The lookup on a thread of its own, so that one that hangs fails the test instead of the run.
std::optional<std::optional<bool>> BackgroundEraseWithin(std::chrono::seconds limit, const std::string& term,
                                                         const std::vector<std::string>& directories) {
  // The thread may outlive this call, so it shares ownership of the promise and takes copies of
  // the name and directories. A late answer then still has somewhere to go.
  auto answer = std::make_shared<std::promise<std::optional<bool>>>();
  std::future<std::optional<bool>> future = answer->get_future();
  std::thread([answer, term, directories] { answer->set_value(BackgroundErase(term, directories)); })
      .detach();
  // A future taken from a promise does not wait for the thread when it is destroyed, as one from
  // std::async would, so returning here really gives up on a stuck lookup.
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

TEST(TerminalTraits, WhatIsNoEntryFileIsNoEntry) {
  const std::string linux_entry = FileBytes(kTerminfo + "/l/linux");
  int keeper = -1;  // a reader that keeps a FIFO's bytes while none other is open
  struct Case {
    const char* name;
    const char* term;
    std::function<void(const fs::path& place)> make;  // what is put at <root>/<first letter>/<term>
  };
  // Several cases hold a good beginning, so that only the kind, size or length of the file can
  // rule them out. The cut at 12 + 20 + 28 keeps the header, the names and 28 booleans, which
  // makes bce the first byte missing. The cut at 6 leaves half of the header.
  const Case cases[] = {
      {"a directory", "dir", [](const fs::path& place) { fs::create_directories(place); }},
      {"a FIFO nobody writes", "fifo", [](const fs::path& place) { ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0); }},
      {"a FIFO holding a whole entry, its writer gone", "full",
       [&](const fs::path& place) {
         ASSERT_EQ(::mkfifo(place.c_str(), 0600), 0);
         // Open for both reading and writing, a FIFO has its own reader, so neither this open nor
         // the write has to wait for another process.
         const int both = ::open(place.c_str(), O_RDWR | O_NONBLOCK);
         ASSERT_GE(both, 0);
         ASSERT_EQ(::write(both, linux_entry.data(), linux_entry.size()), static_cast<ssize_t>(linux_entry.size()));
         // This must be opened before the other descriptor is closed: once no descriptor is open
         // on a FIFO, the bytes in it are discarded.
         keeper = ::open(place.c_str(), O_RDONLY | O_NONBLOCK);  // holds the bytes once the writer is gone
         ::close(both);
       }},
      {"/dev/zero", "zero", [](const fs::path& place) { fs::create_symlink("/dev/zero", place); }},
      {"a huge file that begins as an entry with bce",  "huge",
       [&](const fs::path& place) {
         // The temporary stream is closed at the end of this statement, so the entry is in the
         // file before it is resized.
         std::ofstream(place, std::ios::binary) << linux_entry;
         // Growing the file leaves the entry at its start and fills the rest with zeros. The
         // widened 4 keeps the shift to 4 GiB from overflowing an int.
         fs::resize_file(place, uintmax_t{4} << 30);
       }},
      {"an entry cut before its bce", "cut",
       [&](const fs::path& place) { std::ofstream(place, std::ios::binary) << linux_entry.substr(0, 12 + 20 + 28); }},
      {"an entry cut inside its header", "head",
       [&](const fs::path& place) { std::ofstream(place, std::ios::binary) << linux_entry.substr(0, 6); }},
      {"TERM=. names the directory itself", ".", [](const fs::path&) {}},
      {"TERM=.. names its parent", "..", [](const fs::path&) {}},
  };
  for (const Case& c : cases) {
    ScratchDirectory scratch;
    // For the term "." this is <root>/./. and for ".." it is <root>/./.., both existing
    // directories, so those cases have nothing to make.
    const fs::path place = scratch.root / std::string(1, c.term[0]) / c.term;
    fs::create_directories(place.parent_path());
    c.make(place);
    const auto answer = BackgroundEraseWithin(std::chrono::seconds(5), c.term, {scratch.root.string()});
    if (!answer) {
      // Let an open or read that waits on the FIFO go, then fail.
      const int writer = ::open(place.c_str(), O_WRONLY | O_NONBLOCK);
      // A FIFO that nobody has open for reading refuses a nonblocking open for writing, which
      // leaves writer negative.
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << c.name << ": no answer within 5 s";
      continue;
    }
    // The answer did arrive, so this compares the inner optional: the lookup must have found no
    // entry.
    EXPECT_EQ(*answer, std::nullopt) << c.name;
    if (keeper >= 0) ::close(keeper);
    // Reset so that the next case does not close a descriptor number that may by then belong to
    // something else.
    keeper = -1;
  }
}

// An entry made by hand with the legacy header, no booleans or numbers, and the given string
// offsets over a table of table_size bytes; cut_to, when not 0, cuts the entry to that length.
std::string EntryWithStrings(const std::vector<uint16_t>& offsets, std::size_t table_size, std::size_t cut_to = 0) {
  auto word = [](std::size_t value) { return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; };
  // Header and names fill 14 bytes and there are no booleans, so the offsets start on an even
  // position and need no padding byte before them.
  std::string entry = word(0432) + word(2) + word(0) + word(0) + word(offsets.size()) + word(table_size) + "x";
  entry += '\0';
  for (uint16_t offset : offsets) entry += word(offset);
  // The table has no null in it, so a string counted as present here is judged by its offset and
  // not by its end.
  entry += std::string(table_size, 'a');
  if (cut_to != 0) entry.resize(cut_to);
  return entry;
}

TEST(TerminalTraits, CupIsTheEleventhStringAndPresentWhenItsOffsetLiesInTheTable) {
  // As signed 16-bit numbers these are -1 and -2, the marks for a string that is absent or
  // cancelled.
  constexpr uint16_t kAbsent = 0xFFFF, kCancelled = 0xFFFE;
  auto with_cup = [](uint16_t cup) {
    std::vector<uint16_t> offsets(11, 0);
    // The eleventh string has index 10; the ten before it point at the start of the table.
    offsets[10] = cup;
    return offsets;
  };
  struct Case {
    const char* name;
    std::string entry;
    std::optional<bool> cup;  // none: no entry can be read
  };
  // A table of 4 bytes takes offsets 0 to 3, so 3 is present and 4 is not. The whole entry is 14 +
  // 22 + 4 = 40 bytes: 14 + 22 + 3 loses the last byte of the table, and 14 + 10 keeps five of the
  // eleven offsets. Either cut makes the entry unreadable, which is not the same as an entry
  // without cup.
  const Case cases[] = {
      {"the eleventh string at the table's last byte", EntryWithStrings(with_cup(3), 4), true},
      {"the eleventh string absent", EntryWithStrings(with_cup(kAbsent), 4), false},
      {"the eleventh string cancelled", EntryWithStrings(with_cup(kCancelled), 4), false},
      {"ten strings, every one there", EntryWithStrings(std::vector<uint16_t>(10, 0), 4), false},
      {"an offset past the table", EntryWithStrings(with_cup(4), 4), false},
      {"the table cut short", EntryWithStrings(with_cup(0), 4, 14 + 22 + 3), std::nullopt},
      {"the offsets cut short", EntryWithStrings(with_cup(0), 4, 14 + 10), std::nullopt},
  };
  for (const Case& c : cases) {
    ScratchDirectory scratch;
    fs::create_directories(scratch.root / "x");
    std::ofstream(scratch.root / "x" / "x", std::ios::binary) << c.entry;
    const std::optional<TerminfoEntry> entry = ReadTerminfoEntry("x", {scratch.root.string()});
    EXPECT_EQ(entry ? std::optional(entry->cursor_address) : std::nullopt, c.cup) << c.name;
  }
}

// An entry without cup settles it whatever the name, as with glass. With no entry only the exact
// name dumb counts, so dumb-emacs-ansi, an unknown name and an empty one are all taken to address
// the cursor.
TEST(TerminalTraits, ATerminalThatCannotPlaceItsCursorIsDumbByNameOrEntry) {
  struct Case {
    const char* term;
    std::optional<bool> terminfo_cup;
    bool addresses;
  };
  for (Case c : {Case{"dumb", std::nullopt, false}, Case{"dumb", false, false}, Case{"glass", false, false},
                 Case{"", std::nullopt, true}, Case{"no-such-terminal", std::nullopt, true},
                 Case{"dumb-emacs-ansi", std::nullopt, true}, Case{"xterm", true, true}}) {
    EXPECT_EQ(AddressesCursor(c.term, c.terminfo_cup), c.addresses) << c.term;
  }
}

// An entry wins over the name in both directions, as screen with true and xterm-kitty with false
// show. Without one, screen and names like screen.xterm-256color do not fill, while screen-bce
// does.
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
  // The empty element between the two colons stands for the system directories at that place in
  // the list.
  GetEnv env = EnvironmentOf({{"TERMINFO", "/mine"}, {"HOME", "/home/u"}, {"TERMINFO_DIRS", "/a::/b"}});
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> want = {"/mine", "/home/u/.terminfo", "/a"};
  want.insert(want.end(), system.begin(), system.end());
  want.push_back("/b");
  // The system directories come again at the end, after /b; the repeat is kept, not removed.
  want.insert(want.end(), system.begin(), system.end());
  EXPECT_EQ(TerminfoDirectories(env), want);
  EXPECT_EQ(TerminfoDirectories(EnvironmentOf({})), system);
}

TEST(TerminalTraits, AllOfItFromTheEnvironment) {
  // TERMINFO is first in the search order, so the kept entries answer even on a machine that has
  // its own.
  GetEnv env = EnvironmentOf({{"TERM", "screen"}, {"TERMINFO", kTerminfo}, {"LANG", "C.UTF-8"}});
  TerminalTraits traits = TraitsOf(env, [] { return false; });
  EXPECT_TRUE(traits.utf8);
  EXPECT_EQ(traits.cursor_shapes, CursorShapes::Styles);
  EXPECT_FALSE(traits.erase_fills_background);
  // With no locale variable set and the callback answering false, nothing speaks for UTF-8.
  traits = TraitsOf(EnvironmentOf({{"TERM", "linux"}, {"TERMINFO", kTerminfo}}), [] { return false; });
  EXPECT_FALSE(traits.utf8);
  EXPECT_EQ(traits.cursor_shapes, CursorShapes::ConsoleSize);
  EXPECT_TRUE(traits.erase_fills_background);
  EXPECT_TRUE(traits.addresses_cursor);
  EXPECT_FALSE(TraitsOf(EnvironmentOf({{"TERM", "dumb"}, {"TERMINFO", kTerminfo}}), [] { return false; }).addresses_cursor);
}

// The keys' mode and the cursor style's reset as each entry says; an entry without Se gets
// the steady block, never ESC [ 0 SP q, which xterm-like emulators take as a blinking one.
TEST(TerminalTraits, KeypadModeAndCursorStyleResetFromTheEntry) {
  struct Case {
    const char* term;
    const char* keypad_on;
    const char* keypad_off;
    const char* cursor_style_reset;
  };
  // The resets of xterm-256color and screen are the same bytes from different sources: the first
  // has them as its Se, the second gets the fallback. A terminal without an entry gets empty
  // keypad strings, so no keypad mode is sent on a guess.
  const Case cases[] = {
      {"xterm-256color", "\x1B[?1h\x1B=", "\x1B[?1l\x1B>", "\x1B[2 q"},
      {"screen", "\x1B[?1h\x1B=", "\x1B[?1l\x1B>", "\x1B[2 q"},  // no Se
      {"linux", "", "", "\x1B[?0c"},
      {"no-such-terminal", "", "", "\x1B[2 q"},
  };
  for (const Case& c : cases) {
    TerminalTraits traits = TraitsOf(EnvironmentOf({{"TERM", c.term}, {"TERMINFO", kTerminfo}}), [] { return true; });
    EXPECT_EQ(traits.keypad_on, c.keypad_on) << c.term;
    EXPECT_EQ(traits.keypad_off, c.keypad_off) << c.term;
    EXPECT_EQ(traits.cursor_style_reset, c.cursor_style_reset) << c.term;
  }
  // A reset that is given is passed on unchanged, even when it selects a blinking cursor; the
  // steady block is only for when there is none.
  EXPECT_EQ(CursorStyleReset(CursorShapes::Styles, "\x1B[1 q"), "\x1B[1 q") << "VTE's own";
}

}  // namespace
}  // namespace dovoze::host
