/*
 * Builds run outcomes by hand and puts them through the checker, the report and the dump, so
 * nothing here runs a virtual PC. A scenario text goes through ParseScenario and CheckScenario,
 * which returns one failure, with its line and message, for an expectation that does not hold.
 * Report turns these failures into text and a verdict, and Dump prints the outcome itself. Nearly
 * all expected strings follow from the values set in Fixture, so a change there has to be carried
 * into the tables and the dump lines.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "dump.h"
#include "expectations.h"
#include "parser.h"
#include "report.h"

namespace dovoze::vpc {
namespace {

// Rows and columns count from 1 as on the PC screen, while the cells lie in one array row by row.
// With 80 columns, row 2 column 12 is cell 80 + 11 = 91. Nothing clips the text: one too long for
// its row would run on into the next, and past the last row out of the array. The bytes are code
// page 437, not UTF-8.
void Write(Outcome& outcome, int row, int column, const std::string& text, uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    outcome.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1) + i] =
        platform::Cell{static_cast<uint8_t>(text[i]), attr};
  }
}

// A run that drew part of the header, ended with a beep and changed one byte of a file.
Outcome Fixture() {
  Outcome outcome;
  Write(outcome, 2, 1, "\xB3\xB0\xB0\xB0\xB1\xB1\xB1\xB2\xB2\xB2", 0x03);
  // Column 11 stays untouched between the ten shaded cells and this title, so the row has two
  // attribute runs, 1-10 and 12-25. The cases below rely on that gap and on column 26 keeping its
  // default attribute.
  Write(outcome, 2, 12, "DOVOZE  V 8.01", 0x0B);
  Write(outcome, 23, 1, "VOV.EXE not found on DOS path", 0x07);
  outcome.cursor = {.column = 1, .row = 24};
  outcome.shape = 0x0607;
  // The \x07 is what "expect bells 1" counts; beeps are counted from the tones instead.
  outcome.stdout_bytes = "VOV.EXE not found on DOS path\x07\r\n";
  // Four tones that make two beeps: the third is shorter and the fourth lower, so a checker that
  // counted every tone would say 4.
  outcome.tones = {{1500, 300}, {1500, 300}, {1500, 200}, {440, 300}};
  outcome.probes = {"C:\\VOV.EXE", "C:\\UTIL\\VOV.EXE"};
  outcome.prompts = 1;
  outcome.vectors_restored = true;
  sim::SimFile file;
  file.bytes.assign(40, 0);
  // The marker fills bytes 20 to 28, 0x08 and then eight characters, and the eight bytes after it,
  // 29 to 36, belong to the block that Dump prints.
  file.bytes[20] = 0x08;
  std::copy_n("VUZ801IZ", 8, file.bytes.begin() + 21);
  // Both files are copied here, before the changes below; moving this line down would make the
  // changed byte look as if it had been there at the start.
  outcome.files_at_start = {{"C:\\UTIL\\VOV.EXE", file}, {"C:\\KEEP.EXE", file}};
  // The first byte after the marker, the one change that "unchanged" must find, as byte 01 at 29.
  file.bytes[29] = 0x01;
  file.stamp = {2026, 12, 21, 14, 32, 10};
  // KEEP.EXE comes from the start list by its index there, so it keeps both its old bytes and its
  // default stamp.
  outcome.files = {{"C:\\UTIL\\VOV.EXE", file}, {"C:\\KEEP.EXE", outcome.files_at_start[1].file}};
  outcome.exit_code = 0;
  return outcome;
}

// Joins parsing and checking for a scenario given as text. EXPECT is used since ASSERT cannot
// return from a function that has a result; after a parse error the check still goes on with what
// was parsed.
std::vector<Failure> Check(const std::string& text, const Outcome& outcome) {
  Scenario scenario;
  ParseError error;
  EXPECT_TRUE(ParseScenario(text, scenario, error)) << text << ": " << error.message;
  return CheckScenario(scenario, outcome);
}

TEST(CheckScenario, EachExpectationHoldsOrSaysWhy) {
  // An empty message means that the expectation holds; otherwise the message must match to the
  // letter. A row is compared whole without its trailing blanks, but a text over just its own
  // length: "DOVOZE" at column 11 finds " DOVOZ". Where the screen or the file ends early, the
  // message shows what is left: three cells from column 78, two bytes from offset 38 of 40.
  const std::pair<std::string, std::string> cases[] = {
      {"expect exit 0", ""},
      {"expect exit 255", "expected exit 255, found exit 0"},
      {"expect row 23 \"VOV.EXE not found on DOS path\"", ""},
      {"expect row 23 \"VOV.EXE not found\"", "expected row 23 \"VOV.EXE not found\", found \"VOV.EXE not found on DOS path\""},
      {"expect row 24 \"\"", ""},
      {"expect row 26 \"\"", "expected row 26 \"\", found a screen of 25 rows"},
      {"expect row 2 \"\xE2\x94\x82\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91\xE2\x96\x92\xE2\x96\x92\xE2\x96\x92\xE2\x96\x93\xE2\x96\x93\xE2\x96\x93 DOVOZE  V 8.01\"", ""},
      {"expect text 2 12 \"DOVOZE  V\"", ""},
      {"expect text 2 12 \"DOVOZE  V 8.01  \"", ""},
      {"expect text 2 11 \"DOVOZE\"", "expected text at row 2 column 11 \"DOVOZE\", found \" DOVOZ\""},
      {"expect text 23 78 \"path\"", "expected text at row 23 column 78 \"path\", found \"   \""},
      {"expect attr 2 1 10 3", ""},
      {"expect attr 2 12 25 0x0B", ""},
      {"expect attr 2 12 26 0x0B", "expected attribute 0x0B in row 2 columns 12-26, found 0x07 at column 26"},
      {"expect cursor 1 24", ""},
      {"expect cursor 24 1", "expected cursor 24 1, found cursor 1 24"},
      {"expect shape 0x0607", ""},
      {"expect shape 0x2000", "expected shape 0x2000, found shape 0x0607"},
      {"expect stdout \"VOV.EXE not found on DOS path\\x07\\x0D\\x0A\"", ""},
      {"expect stdout \"VOV.EXE not found on DOS path\\x0D\\x0A\"",
       "expected stdout \"VOV.EXE not found on DOS path\\x0D\\x0A\", found stdout \"VOV.EXE not found on DOS path\\x07\\x0D\\x0A\""},
      {"expect beeps 2", ""},
      {"expect beeps 4", "expected beeps 4, found beeps 2"},
      {"expect bells 1", ""},
      {"expect bells 0", "expected bells 0, found bells 1"},
      {"expect probes c:\\vov.exe C:\\Util\\Vov.Exe", ""},
      {"expect probes C:\\VOV.EXE", "expected probes C:\\VOV.EXE, found probes C:\\VOV.EXE C:\\UTIL\\VOV.EXE"},
      {"expect probes", "expected probes none, found probes C:\\VOV.EXE C:\\UTIL\\VOV.EXE"},
      {"expect prompts 1", ""},
      {"expect prompts 0", "expected prompts 0, found prompts 1"},
      {"expect vectors-restored", ""},
      {"expect file c:\\keep.exe unchanged", ""},
      {"expect file C:\\UTIL\\VOV.EXE unchanged", "expected C:\\UTIL\\VOV.EXE unchanged, found byte 01 at 29"},
      {"expect file C:\\NONE.EXE unchanged", "expected C:\\NONE.EXE unchanged, found no such file at the start"},
      {"expect bytes C:\\UTIL\\VOV.EXE 28 5A 01 00", ""},
      {"expect bytes C:\\UTIL\\VOV.EXE 28 5A 00", "expected bytes at 28 of C:\\UTIL\\VOV.EXE 5A 00, found 5A 01"},
      {"expect bytes C:\\UTIL\\VOV.EXE 38 00 00 00", "expected bytes at 38 of C:\\UTIL\\VOV.EXE 00 00 00, found 00 00"},
      {"expect bytes C:\\UTIL\\VOV.EXE 99 00", "expected bytes at 99 of C:\\UTIL\\VOV.EXE 00, found the end of the file"},
      {"expect size C:\\UTIL\\VOV.EXE 40", ""},
      {"expect size C:\\UTIL\\VOV.EXE 41", "expected size of C:\\UTIL\\VOV.EXE 41, found 40"},
      {"expect size C:\\VOV.EXE 40", "expected size of C:\\VOV.EXE 40, found no such file"},
      {"expect stamp C:\\UTIL\\VOV.EXE 2026-12-21 14:32:10", ""},
      {"expect stamp C:\\KEEP.EXE 2026-12-21 14:32:10",
       "expected stamp of C:\\KEEP.EXE 2026-12-21 14:32:10, found 1994-03-01 14:32:10"},
  };
  const Outcome outcome = Fixture();
  for (const auto& [line, message] : cases) {
    std::vector<Failure> failures = Check(line, outcome);
    if (message.empty()) {
      EXPECT_TRUE(failures.empty()) << line << ": " << (failures.empty() ? "" : failures[0].message);
    } else {
      // Stops the test if the count is wrong, because the next lines read failures[0].
      ASSERT_EQ(failures.size(), 1u) << line;
      EXPECT_EQ(failures[0].line, 1) << line;
      EXPECT_EQ(failures[0].message, message) << line;
    }
  }
}

TEST(CheckScenario, VectorsLeftChanged) {
  Outcome outcome = Fixture();
  outcome.vectors_restored = false;
  auto failures = Check("expect vectors-restored", outcome);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].message, "expected vectors-restored, found a vector changed");
}

// A file of 3 GiB held sparsely, its block at the end: checked and dumped by its bytes, a byte
// written in one of its holes seen as any other.
TEST(CheckScenario, SparseFilesByTheirBytes) {
  // The u matters: 3 << 30 does not fit a signed 32-bit int. The value is 3221225472.
  constexpr uint32_t kSize = 3u << 30;
  sim::SimFile file = sim::SimFile::Sparse(kSize);
  // The block has 17 bytes, 0x08, eight characters and eight more, so it starts at 3221225455 and
  // its last byte is the last of the file. Its 05 00 stands at 3221225470, and asking for a third
  // byte there runs into the end.
  file.Write(kSize - 17, std::vector<uint8_t>{0x08, 'V', 'U', 'Z', '8', '0', '1', 'I', 'Z', 1, 0, 0, 0, 0, 0, 5, 0});
  Outcome outcome = Fixture();
  outcome.files_at_start = {{"C:\\BIG.EXE", file}, {"C:\\SAME.EXE", file}};
  sim::SimFile written = file;
  // Offset 100 lies in a hole, where the start file stores nothing and reads as zero, so the
  // comparison has to see 01 against an implied 00.
  written.Write(100, std::vector<uint8_t>{0x01});
  sim::SimFile same = file;
  // A write that changes no byte must leave the file equal, whatever pieces are stored after it.
  same.Write(kSize - 17, std::vector<uint8_t>{0x08});  // its own byte again
  outcome.files = {{"C:\\BIG.EXE", written}, {"C:\\SAME.EXE", same}};
  const std::pair<std::string, std::string> cases[] = {
      {"expect file C:\\SAME.EXE unchanged", ""},
      {"expect file C:\\BIG.EXE unchanged", "expected C:\\BIG.EXE unchanged, found byte 01 at 100"},
      {"expect bytes C:\\BIG.EXE 3221225470 05 00", ""},
      {"expect bytes C:\\BIG.EXE 99 00 01 00", ""},
      {"expect bytes C:\\BIG.EXE 3221225470 05 00 00", "expected bytes at 3221225470 of C:\\BIG.EXE 05 00 00, found 05 00"},
      {"expect size C:\\BIG.EXE 3221225472", ""},
  };
  for (const auto& [line, message] : cases) {
    std::vector<Failure> failures = Check(line, outcome);
    ASSERT_EQ(failures.size(), message.empty() ? 0u : 1u) << line;
    if (!message.empty()) {
      EXPECT_EQ(failures[0].message, message) << line;
    }
  }
  std::ostringstream out;
  Dump(outcome, out);
  // The marker has to be found at the far end of the 3 GiB, and the dump shows the 17 bytes from
  // there.
  EXPECT_NE(out.str().find("file C:\\BIG.EXE size 3221225472 stamp 1994-03-01 14:32:10 marker at 3221225455: "
                           "08 56 55 5A 38 30 31 49 5A 01 00 00 00 00 00 05 00\n"),
            std::string::npos)
      << out.str();
}

TEST(Report, EveryFailureWithFileAndLine) {
  auto failures = Check(
      "file C:\\UTIL\\VOV.EXE 40\n"
      "keys Enter\n"
      "expect beeps 1\n"
      "# comment\n"
      "expect exit 0\n"
      "expect row 23 \"DOVOZE ended normal !\"\n",
      Fixture());
  std::ostringstream out;
  EXPECT_FALSE(Report("tests/scenarios/x.vpc", failures, out));
  EXPECT_EQ(out.str(),
            "FAIL tests/scenarios/x.vpc:3: expected beeps 1, found beeps 2\n"
            "FAIL tests/scenarios/x.vpc:6: expected row 23 \"DOVOZE ended normal !\", found \"VOV.EXE not found on DOS path\"\n");

  // With no failures the report is a single ok line and the result is true.
  std::ostringstream ok;
  EXPECT_TRUE(Report("y.vpc", Check("expect exit 0\nexpect beeps 2\n", Fixture()), ok));
  EXPECT_EQ(ok.str(), "ok y.vpc\n");
}

TEST(Report, RunThatDidNotEndFailsAtTheLastKeysLine) {
  Outcome outcome = Fixture();
  // An empty exit code marks a run that did not end, and stopped holds the reason.
  outcome.exit_code.reset();
  outcome.stopped = "ran out of keys at row 6";
  auto failures = Check("keys Enter\nkeys Esc\nexpect exit 0\n", outcome);
  std::ostringstream out;
  EXPECT_FALSE(Report("z.vpc", failures, out));
  EXPECT_EQ(out.str(), "FAIL z.vpc:2: ran out of keys at row 6\n");
}

TEST(Dump, ShowsWhatTheRunLeft) {
  std::ostringstream out;
  Dump(Fixture(), out);
  std::string dump = out.str();
  // Fragments are looked up one by one, so the rest of the dump may change freely. A leading \n
  // ties a fragment to the start of its line. Cells come out as UTF-8, byte 0xB3 as E2 94 82, and
  // equal tones in a row are grouped, so 1500 Hz for 300 ms appears as "2 x".
  for (const char* line : {
           "screen 25 rows\n",
           "\n 2 |\xE2\x94\x82\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91\xE2\x96\x92\xE2\x96\x92\xE2\x96\x92"
           "\xE2\x96\x93\xE2\x96\x93\xE2\x96\x93 DOVOZE  V 8.01\n",
           "\n23 |VOV.EXE not found on DOS path\n",
           "\n 2 1-10 0x03, 12-25 0x0B\n",
           "\n23 1-29 0x07\n",
           "cursor 1 24 shape 0x0607\n",
           "stdout \"VOV.EXE not found on DOS path\\x07\\x0D\\x0A\"\n",
           "probes C:\\VOV.EXE C:\\UTIL\\VOV.EXE\n",
           "tones 2 x 1500 Hz 300 ms, 1 x 1500 Hz 200 ms, 1 x 440 Hz 300 ms\n",
           "file C:\\UTIL\\VOV.EXE size 40 stamp 2026-12-21 14:32:10 marker at 20: "
           "08 56 55 5A 38 30 31 49 5A 01 00 00 00 00 00 00 00\n",
           "\nexit 0\n",
       }) {
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\nin\n" << dump;
  }
  // Rows without a non-blank cell have no attribute line.
  std::string attributes = dump.substr(dump.find("attributes\n"));
  // The search begins at the attributes heading because the screen part numbers its rows in the
  // same way, and row 1 would be found there.
  EXPECT_EQ(attributes.find("\n 1 "), std::string::npos);
  EXPECT_EQ(attributes.find("\n 3 "), std::string::npos);
}

}  // namespace
}  // namespace dovoze::vpc
