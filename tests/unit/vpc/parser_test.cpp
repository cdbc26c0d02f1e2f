/*
 * Parses whole scenario texts and looks at the Scenario that results: setup steps as a list of
 * variants, keys as codes, expectations with their lines, and the arguments. The setup list begins
 * with the default machine, and the scenario's own steps follow in the order written, so a later
 * step overrides an earlier one. The last test covers the refusals, each with the line and message
 * given to the user.
 */
#include <gtest/gtest.h>

#include "parser.h"

namespace dovoze::vpc {
namespace {

// For texts that must parse; a failure is recorded with its line, and the test goes on with
// whatever was filled in.
Scenario Parse(const std::string& text) {
  Scenario scenario;
  ParseError error;
  EXPECT_TRUE(ParseScenario(text, scenario, error)) << error.line << ": " << error.message;
  return scenario;
}

// Picks the steps of one type out of the mixed list, as copies and in their order. The defaults
// are among them, so a default drive or start comes before the scenario's own.
template <typename T>
std::vector<T> SetupOf(const Scenario& scenario) {
  std::vector<T> found;
  for (const Setup& step : scenario.setup) {
    if (const T* s = std::get_if<T>(&step)) found.push_back(*s);
  }
  return found;
}

TEST(ParseScenario, DefaultMachineComesFirst) {
  Scenario scenario = Parse("# nothing but a comment\n\nscreen 50\n");
  // Six default steps and the one written here. "screen 50" does not replace the default of 25 but
  // follows it, which is why both are in the list.
  ASSERT_EQ(scenario.setup.size(), 7u);
  auto dos = std::get<setup::Dos>(scenario.setup[0]);
  EXPECT_EQ(dos.major, 6);
  EXPECT_EQ(dos.minor, 22);
  EXPECT_EQ(std::get<setup::Program>(scenario.setup[1]).path, "C:\\DOVOZE.EXE");
  auto today = std::get<setup::Today>(scenario.setup[2]).date;
  EXPECT_EQ(today.year, 2026);
  EXPECT_EQ(today.month, 12);
  EXPECT_EQ(today.day, 21);
  EXPECT_EQ(std::get<setup::Screen>(scenario.setup[3]).rows, 25);
  auto start = std::get<setup::Start>(scenario.setup[4]);
  EXPECT_EQ(start.column, 1);
  EXPECT_EQ(start.row, 1);
  EXPECT_EQ(start.attr, 0x07);
  auto drive = std::get<setup::Drive>(scenario.setup[5]);
  EXPECT_EQ(drive.letter, 'C');
  EXPECT_EQ(drive.state, sim::DriveState::Ready);
  EXPECT_EQ(std::get<setup::Screen>(scenario.setup[6]).rows, 50);
}

TEST(ParseScenario, MachineInOrder) {
  Scenario scenario = Parse(
      "program \"\"\n"
      "dos 3.30\n"
      "env \"PATH=A:\\;C:\\UTIL\"\n"
      "env X=1\n"
      "drive a not-ready\n"
      "file C:\\UTIL\\VOV.EXE 40000 locked stamp 1999-12-31 23:59:58 readonly\n"
      "block c:\\util\\vov.exe 39000 01 00 00 00 01 00 05 00\n"
      "put C:\\UTIL\\VOV.EXE 39983 AA bb\n"
      "fault read C:\\UTIL\\VOV.EXE after 3\n"
      "fault heap\n"
      "start 80 25 0x1E\n");
  // Index 6 is the first step after the six defaults. An empty program path is accepted and kept
  // as given.
  EXPECT_EQ(std::get<setup::Program>(scenario.setup[6]).path, "");
  auto dos = std::get<setup::Dos>(scenario.setup[7]);
  EXPECT_EQ(dos.major, 3);
  EXPECT_EQ(dos.minor, 30);
  auto env = SetupOf<setup::Env>(scenario);
  ASSERT_EQ(env.size(), 2u);
  EXPECT_EQ(env[0].text, "PATH=A:\\;C:\\UTIL");
  EXPECT_EQ(env[1].text, "X=1");
  auto drives = SetupOf<setup::Drive>(scenario);
  // The first is the default drive C; the small letter in "drive a" comes out as a capital.
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[1].letter, 'A');
  EXPECT_EQ(drives[1].state, sim::DriveState::NotReady);

  auto files = SetupOf<setup::File>(scenario);
  ASSERT_EQ(files.size(), 1u);
  // The size alone makes a file of zero bytes, and the three options are taken in any order.
  EXPECT_EQ(files[0].file.bytes, std::vector<uint8_t>(40000, 0));
  EXPECT_EQ(files[0].file.stamp, (sim::FileStamp{1999, 12, 31, 23, 59, 58}));
  EXPECT_TRUE(files[0].file.read_only);
  EXPECT_TRUE(files[0].file.locked);

  auto puts = SetupOf<setup::Put>(scenario);
  // A block becomes an ordinary put with 0x08 and "VUZ801IZ" before its eight bytes, 17 in all
  // from offset 39000. It names the file in small letters and still finds it. Hexadecimal bytes
  // may be in either case, as AA bb shows.
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].offset, 39000u);
  EXPECT_EQ(puts[0].bytes, (std::vector<uint8_t>{0x08, 'V', 'U', 'Z', '8', '0', '1', 'I', 'Z', 1, 0, 0, 0, 1, 0, 5, 0}));
  EXPECT_EQ(puts[1].bytes, (std::vector<uint8_t>{0xAA, 0xBB}));

  auto faults = SetupOf<setup::Fault>(scenario);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0].kind, setup::FaultKind::Read);
  EXPECT_EQ(faults[0].path, "C:\\UTIL\\VOV.EXE");
  EXPECT_EQ(faults[0].after, 3u);
  // A heap fault takes neither a path nor a count.
  EXPECT_EQ(faults[1].kind, setup::FaultKind::Heap);

  // The last one, since the default start at column 1, row 1 stands before it.
  auto start = SetupOf<setup::Start>(scenario).back();
  EXPECT_EQ(start.column, 80);
  EXPECT_EQ(start.row, 25);
  EXPECT_EQ(start.attr, 0x1E);
}

TEST(ParseScenario, KeysOfAUsKeyboard) {
  Scenario scenario = Parse(
      "keys Enter Esc Tab Backspace Ctrl+Backspace Space Ins Del Home End Left Right Up Down PgUp PgDn\n"
      "keys F1 F10 Ctrl+Left Ctrl+Right Ctrl+Home Ctrl+End Ctrl+Enter Ctrl+A Ctrl+M Ctrl+Z\n"
      "keys \"aA1!\\\\ \xC3\xA9\\x0D\" 0x1234 Break 0x0000\n"
      "break-during-beep 2\n");
  // Codes as the BIOS gives them, scan code in the high byte and character in the low one: "a" is
  // 0x1E61 and "A" 0x1E41, one key with two characters. Ctrl+M and Enter both carry 0x0D and
  // differ by scan code, 0x320D and 0x1C0D. The accented letter has no key on this keyboard, so
  // its scan code is 0, while \x0D in a text counts as Enter.
  const std::vector<uint16_t> codes = {
      0x1C0D, 0x011B, 0x0F09, 0x0E08, 0x0E7F, 0x3920, 0x5200, 0x5300, 0x4700, 0x4F00, 0x4B00, 0x4D00,
      0x4800, 0x5000, 0x4900, 0x5100,
      0x3B00, 0x4400, 0x7300, 0x7400, 0x7700, 0x7500, 0x1C0A, 0x1E01, 0x320D, 0x2C1A,
      0x1E61, 0x1E41, 0x0231, 0x0221, 0x2B5C, 0x3920, 0x0082, 0x1C0D, 0x1234};
  // Two more than the table, for the Break and the 0x0000 after it, which are checked separately.
  ASSERT_EQ(scenario.keys.size(), codes.size() + 2);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(scenario.keys[i], (Key{codes[i], false})) << "key " << i;
  }
  // Break and a plain 0x0000 have the same code; the flag tells them apart, and losing it would
  // mean that no interrupt is raised.
  EXPECT_EQ(scenario.keys[codes.size()], (Key{0, true}));
  EXPECT_EQ(scenario.keys[codes.size() + 1], (Key{0, false}));
  EXPECT_EQ(scenario.break_during_beep, 2);
  EXPECT_EQ(scenario.last_keys_line, 3);
}

TEST(ParseScenario, Expectations) {
  Scenario scenario = Parse(
      "expect row 23 \"VOV.EXE not found on DOS path\"\n"
      "\n"
      "expect attr 6 50 51 15\n"
      "expect probes\n"
      "expect probes C:\\A\\VOV.EXE \"C:\\MY DIR\\VOV.EXE\"\n"
      "expect stamp C:\\VOV.EXE 2026-12-21 14:32:10\n");
  ASSERT_EQ(scenario.expectations.size(), 5u);
  // Expectations carry their line in the text, so the blank line counts and the second one is at
  // 3.
  EXPECT_EQ(scenario.expectations[0].line, 1);
  EXPECT_EQ(std::get<expect::Row>(scenario.expectations[0].what).text, "VOV.EXE not found on DOS path");
  EXPECT_EQ(scenario.expectations[1].line, 3);
  auto attr = std::get<expect::Attr>(scenario.expectations[1].what);
  EXPECT_EQ(attr.row, 6);
  EXPECT_EQ(attr.first, 50);
  EXPECT_EQ(attr.last, 51);
  EXPECT_EQ(attr.attr, 15);
  // No path at all is valid and means that no probe is expected.
  EXPECT_TRUE(std::get<expect::Probes>(scenario.expectations[2].what).paths.empty());
  // Quotes keep a path with a blank in one piece.
  EXPECT_EQ(std::get<expect::Probes>(scenario.expectations[3].what).paths,
            (std::vector<std::string>{"C:\\A\\VOV.EXE", "C:\\MY DIR\\VOV.EXE"}));
  EXPECT_EQ(std::get<expect::Stamp>(scenario.expectations[4].what).stamp,
            (sim::FileStamp{2026, 12, 21, 14, 32, 10}));
}

// The command line of the run, as its words, quoted ones whole; and what it leaves on standard
// error.
TEST(ParseScenario, ArgumentsAndStandardError) {
  Scenario scenario = Parse(
      "args --set touch=h \"error-cycles= 7\"\n"
      "args C:\\VOV.EXE\n"
      "expect stderr \"dovoze: C:\\\\VOV.EXE: access denied\\x0A\"\n");
  // The second args line adds to the first instead of replacing it, and the blank inside the
  // quotes survives.
  EXPECT_EQ(scenario.args, (std::vector<std::string>{"--set", "touch=h", "error-cycles= 7", "C:\\VOV.EXE"}));
  ASSERT_EQ(scenario.expectations.size(), 1u);
  // Two layers of escapes are undone: the C++ literal leaves two backslashes in the scenario, and
  // the lexer makes one of them, just as it turns \x0A into a line feed.
  EXPECT_EQ(std::get<expect::Stderr>(scenario.expectations[0].what).text, "dovoze: C:\\VOV.EXE: access denied\n");
}

TEST(ParseScenario, ErrorsNameTheirLine) {
  const struct {
    std::string text;
    int line;
    std::string message;
  } cases[] = {
      {"mouse\n# fine\nbogus 1\n", 3, "unknown directive \"bogus\""},
      {"\"keys\" Enter\n", 1, "unknown directive \"keys\""},
      {"\n\nscreen 30\n", 3, "a screen has 25, 43 or 50 rows"},
      {"screen\n", 1, "missing rows"},
      {"keys Enter\nexpect exit 0\ndos 5.00\n", 3, "\"dos\" sets up the machine: it comes before the first keys line"},
      {"file C:\\A 10\nexpect size C:\\A 1x\n", 2, "bad number \"1x\" for size"},
      {"expect exit 256\n", 1, "exit code 256 is not from 0 to 255"},
      {"expect row 1 \"\xC4\x81\"\n", 1, "text that code page 437 cannot hold: \"\xC4\x81\""},
      {"expect row 1 DOVOZE ended\n", 1, "unexpected word \"ended\""},
      {"expect row 51 x\n", 1, "row 51 is not from 1 to 50"},
      {"expect attr 1 10 5 7\n", 1, "last column 5 is not from 10 to 80"},
      {"expect bogus 1\n", 1, "unknown expectation \"bogus\""},
      {"expect file C:\\A same\n", 1, "expect file PATH unchanged"},
      {"expect bytes C:\\A 0 1\n", 1, "bad byte \"1\": two hexadecimal digits"},
      {"block C:\\A 0 01 02 03 04 05 06 07 08\n", 1, "no file line before made C:\\A"},
      {"file C:\\A 16\nblock C:\\A 0 01 02 03 04 05 06 07 08\n", 2, "bytes past the end of C:\\A, which has 16"},
      {"file C:\\A 17\nblock C:\\A 0 01 02 03 04 05 06 07\n", 2, "8 bytes needed"},
      {"file C:\\A 17\nput C:\\A 3\n", 2, "at least 1 byte needed"},
      {"file VOV.EXE 10\n", 1, "not a full DOS path: VOV.EXE"},
      {"file C:\\A 10 stamp 1994-03-01 14:32:11\n", 1, "bad time \"14:32:11\": HH:MM:SS, the seconds even as DOS keeps them"},
      {"file C:\\A 10 hidden\n", 1, "unknown file option \"hidden\": stamp, readonly or locked"},
      {"today 2026-02-30\n", 1, "bad date \"2026-02-30\": YYYY-MM-DD from 1980 to 2099"},
      {"dos 6.2\n", 1, "bad DOS version \"6.2\": MAJOR.MINOR, as 6.22"},
      {"drive C broken\n", 1, "unknown drive state \"broken\": ready, not-ready or write-protected"},
      {"fault read C:\\A later 2\n", 1, "fault read PATH takes only \"after N\""},
      {"fault disk\n", 1, "unknown fault \"disk\": read, write, close or heap"},
      {"keys Enter Nope\n", 1, "unknown key \"Nope\""},
      {"keys enter\n", 1, "unknown key \"enter\""},
      {"keys 0x10000\n", 1, "bad key code \"0x10000\": 0xHHHH"},
      {"keys\n", 1, "keys without a key"},
      {"break-during-beep 0\n", 1, "tone 0 is not from 1 to 1000000"},
      {"break-during-beep 1\nbreak-during-beep 2\n", 2, "only one break-during-beep in a scenario"},
      {"screen 43\nstart 1 44 0x07\n", 2, "start row 44 is below the screen's 43 rows"},
  };
  for (const auto& c : cases) {
    // New for each case, so that nothing from one text, such as a file already made, reaches the
    // next.
    Scenario scenario;
    ParseError error;
    EXPECT_FALSE(ParseScenario(c.text, scenario, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

}  // namespace
}  // namespace dovoze::vpc
