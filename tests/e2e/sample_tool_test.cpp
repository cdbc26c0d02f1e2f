// make_sample_vov, which the whole runs build on: where the block lands, which copy the
// installer's backward search meets first, and what --show says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {

// The escape ends at V, which is no hex digit, so this is nine bytes: 08h, then the eight
// characters whose count it equals. The eight setting bytes follow it directly, which makes a
// whole block 17 bytes.
constexpr std::string_view kMarker = "\x08VUZ801IZ";

class SampleTool : public DovozeRun {
 protected:
  std::filesystem::path Sample() const { return Root() / "sample.exe"; }
};

struct Placement {
  // Becomes the test's name suffix, so it must be unique in the list and made of letters, digits
  // or underscores.
  const char* name;
  std::vector<std::string> arguments;
  std::string found;  // the "block at" line of --show, or its first line after the size
  bool usable;
};

class Placements : public SampleTool, public ::testing::WithParamInterface<Placement> {};

// The expected text is looked for anywhere in the report, so a case names only the lines that
// matter to it; the usable flag is checked apart from the wording.
TEST_P(Placements, ShowFindsTheBlockTheInstallerWould) {
  PlaceSampleAt(Sample(), GetParam().arguments);
  bool usable = false;
  std::string report = ShowSample(Sample(), &usable);
  EXPECT_NE(report.find(GetParam().found), std::string::npos) << report;
  EXPECT_EQ(usable, GetParam().usable) << report;
}

// Markers at 11000 and 12000 give 11000, yet markers at 100 and 12000 give 12000: the search goes
// from the end chunk by chunk, but takes the lower match within one chunk. A block at 88 in a file
// of 100 bytes has its marker whole (88 + 9 = 97) but only 12 of its 17 bytes.
INSTANTIATE_TEST_SUITE_P(
    SampleTool, Placements,
    ::testing::Values(
        Placement{"Default", {}, "block at: 11688\n", true},
        Placement{"SecondChunkOf4100Bytes", {"--size", "4100", "--offset", "2"}, "block at: 2\n", true},
        Placement{"AcrossTheChunkBoundary", {"--size", "10000", "--offset", "5900"}, "block at: 5900\n", true},
        Placement{"TwoInTheLastChunkGiveTheLower", {"--offset", "12000", "--marker-at", "11000"},
                  "block at: 11000\nother markers at: 12000\n", true},
        Placement{"NearTheEndBeatsNearTheStart", {"--offset", "100", "--marker-at", "12000"},
                  "block at: 12000\nother markers at: 100\n", true},
        Placement{"CutShortByTheEnd", {"--size", "100", "--offset", "88"}, "cut short: 12 of 17 bytes\n", false},
        Placement{"AtByteZero", {"--size", "64", "--offset", "0"}, "taken as missing", false},
        Placement{"NoMarker", {"--no-marker"}, "no configuration block\n", false},
        Placement{"EmptyFile", {"--size", "0", "--no-marker"}, "size: 0 bytes\nno configuration block\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SampleTool, WritesAnExecutableHeaderAndTheBlockWhereAsked) {
  // One-digit and lower-case values are given on purpose; each must still end up as one byte.
  PlaceSampleAt(Sample(), {"--size", "5000", "--offset", "4321", "--values", "FF", "1", "1", "0", "0", "ff", "2c", "01"});
  std::string bytes = ReadWholeFile(Sample());
  ASSERT_EQ(bytes.size(), 5000u);
  EXPECT_EQ(bytes.substr(0, 2), "MZ");
  // Little-endian count of bytes in the last 512-byte page: 5000 - 9 * 512 = 392, or 0188h. The
  // low byte 88h would be sign-extended where char is signed, hence the casts. The nine full pages
  // and this partial one make the 10 below.
  EXPECT_EQ(static_cast<unsigned char>(bytes[2]) | static_cast<unsigned char>(bytes[3]) << 8, 5000 % 512);
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8, 10);  // pages
  EXPECT_EQ(bytes.substr(4321, 9), kMarker);
  // The length is given because the bytes contain zeros; without it the string would stop after
  // the first three.
  EXPECT_EQ(bytes.substr(4330, 8), std::string("\xFF\x01\x01\x00\x00\xFF\x2C\x01", 8));
  EXPECT_EQ(bytes.find(kMarker), 4321u) << "a marker in the filler";
  // With the first and the last match at the same offset, there is exactly one marker.
  EXPECT_EQ(bytes.rfind(kMarker), 4321u) << "a marker in the filler";

  std::string report = ShowSample(Sample());
  // The first three bytes are the touch flags, and FF counts as set just as 1 does. The last two
  // are low byte first: 2C 01 is 012Ch, or 300.
  EXPECT_NE(report.find("touch: current+low+high\nignore time: no\naccept too high dates: no\n"
                        "process SFX-files: yes\nerror-cycles: 300\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("bytes: FF 01 01 00 00 FF 2C 01\n"), std::string::npos) << report;
}

// What it prints is read in an 80-column terminal: no line breaks in the middle of a word.
TEST_F(SampleTool, ShowsAndExplainsInLinesThatFitATerminal) {
  // FF FF gives the largest error-cycles value that two bytes can hold.
  PlaceSampleAt(Sample(), {"--values", "07", "01", "01", "01", "01", "01", "FF", "FF"});
  const std::string report = ShowSample(Sample());
  EXPECT_NE(report.find("\nerror-cycles: 65535\n"), std::string::npos) << report;
  const std::string usage = RunCommand({MAKE_SAMPLE_BINARY, "--help"}, {}, Root().string(), false).out;
  EXPECT_NE(usage.find("--show FILE"), std::string::npos) << usage;
  for (const std::string& text : {report, usage}) {
    for (std::size_t begin = 0, end; begin < text.size(); begin = end + 1) {
      end = text.find('\n', begin);
      // The newline itself is not counted, so a line of exactly 80 passes.
      EXPECT_LE(end - begin, 80u) << text.substr(begin, end - begin);
    }
  }
}

TEST_F(SampleTool, IsDeterministicAndStampsTheFile) {
  PlaceSampleAt(Sample(), {"--stamp", "2001-02-03 04:05:06"});
  // Made without a stamp, so equal bytes also show that the stamp goes into the file's time and
  // not its contents.
  PlaceSampleAt(Root() / "again.exe", {});
  EXPECT_EQ(ReadWholeFile(Sample()), ReadWholeFile(Root() / "again.exe"));

  struct stat info{};
  ASSERT_EQ(::stat(Sample().c_str(), &info), 0);
  std::tm local{};
  ::localtime_r(&info.st_mtime, &local);
  // tm_year counts from 1900 and tm_mon from 0. The stamp is compared in local time, so the test
  // holds in whatever time zone it runs.
  EXPECT_EQ(local.tm_year + 1900, 2001);
  EXPECT_EQ(local.tm_mon + 1, 2);
  EXPECT_EQ(local.tm_mday, 3);
  EXPECT_EQ(local.tm_hour, 4);
  EXPECT_EQ(local.tm_min, 5);
  EXPECT_EQ(local.tm_sec, 6);
}

TEST_F(SampleTool, RefusesWhatItCannotMake) {
  struct Refusal {
    std::vector<std::string> arguments;
  };
  // At offset 92 the nine-byte marker would end at 101, past the 100 bytes. The values are
  // hexadecimal, so 100 is one more than a byte's FF; two values are too few for the eight
  // settings; and February has no 30th.
  const Refusal refusals[] = {
      {{"--size", "100", "--offset", "92"}},  // the marker would not fit
      {{"--offset", "10", "--no-marker"}},
      {{"--values", "01", "02"}},
      {{"--values", "01", "02", "03", "04", "05", "06", "07", "100"}},
      {{"--stamp", "2001-02-30 10:00:00"}},
      {{"--size", "ten"}},
  };
  for (const Refusal& refusal : refusals) {
    std::vector<std::string> argv = {MAKE_SAMPLE_BINARY, Sample().string()};
    argv.insert(argv.end(), refusal.arguments.begin(), refusal.arguments.end());
    // Run directly, since the exit status and the error text are what is checked here.
    CommandResult result = RunCommand(argv, {}, Root().string(), false);
    EXPECT_EQ(result.status.code, 2) << refusal.arguments.front() << ": " << result.err;
    EXPECT_FALSE(result.err.empty());
  }
}

}  // namespace
}  // namespace dovoze::e2e
