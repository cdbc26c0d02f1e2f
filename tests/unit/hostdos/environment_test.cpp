#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host_dos_fixture.h"

namespace dovoze::host::testing {
namespace {

using namespace std::string_literals;

constexpr std::size_t kSearched = 32767;  // the bytes a program searches for the end of the strings

std::string Bytes(std::span<const uint8_t> block, std::size_t from, std::size_t count) {
  return {reinterpret_cast<const char*>(block.data()) + from, count};
}

// The block read the way a DOS program reads it: the strings up to the first pair of NULs
// within the bytes searched, then the count and the program's path.
struct Parsed {
  bool ended = false;
  std::size_t end = 0;  // index of the first NUL of the pair
  std::vector<std::string> strings;
  uint16_t count = 0;
  std::string program_path;
};

Parsed Parse(std::span<const uint8_t> block) {
  Parsed parsed;
  std::string_view text(reinterpret_cast<const char*>(block.data()),
                        std::min(block.size(), kSearched));
  std::size_t end = text.find(std::string_view("\0\0", 2));
  if (end == std::string_view::npos) return parsed;
  parsed.ended = true;
  parsed.end = end;
  for (std::size_t at = 0; at < end;) {
    std::size_t nul = text.find('\0', at);
    parsed.strings.emplace_back(text.substr(at, nul - at));
    at = nul + 1;
  }
  parsed.count = static_cast<uint16_t>(block[end + 2] | block[end + 3] << 8);
  const char* path = reinterpret_cast<const char*>(block.data()) + end + 4;
  parsed.program_path = std::string(path);
  return parsed;
}

HostDos Dos(const std::vector<std::string>& strings, const std::string& program_path) {
  return HostDos([](uint8_t) { return uint8_t{3}; }, strings, program_path);
}

TEST(HostDosEnvironment, IsLaidOutAsDosLaysItOutWithPathAndProgramInDosForm) {
  HostDos dos = Dos({"HOME=/root", "PATH=/usr/bin:/bin::/opt/x:", "TERM=xterm:256/a"},
                    "/opt/dovoze/bin/dovoze");
  std::span<const uint8_t> block = dos.EnvironmentBlock();
  const std::string expected = "HOME=/root\0PATH=\\usr\\bin;\\bin;;\\opt\\x;\0"s +
                               "TERM=xterm:256/a\0\0\x01\x00"s + "\\opt\\dovoze\\bin\\dovoze\0"s;
  ASSERT_GE(block.size(), kSearched + 4 + 100);
  EXPECT_EQ(Bytes(block, 0, expected.size()), expected);
  EXPECT_TRUE(std::all_of(block.begin() + static_cast<std::ptrdiff_t>(expected.size()), block.end(),
                          [](uint8_t b) { return b == 0; }))
      << "zero padding after the program's path";
}

TEST(HostDosEnvironment, StringsThatWouldBreakTheLayoutAreLeftOut) {
  struct Case {
    const char* what;
    std::vector<std::string> strings;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no strings at all", {}, {}},
      {"an empty string", {"A=1", "", "B=2"}, {"A=1", "B=2"}},
      {"a string holding a NUL", {std::string("A=1\0X=2", 7), "B=2"}, {"B=2"}},
      {"only a lower-case path, kept as it is", {"path=/a:/b"}, {"path=/a:/b"}},
      {"a second PATH string is no PATH", {"PATH=/a", "PATH=/b:/c"}, {"PATH=\\a", "PATH=/b:/c"}},
  };
  for (const Case& c : cases) {
    HostDos dos = Dos(c.strings, "/x/dovoze");
    Parsed parsed = Parse(dos.EnvironmentBlock());
    ASSERT_TRUE(parsed.ended) << c.what;
    EXPECT_EQ(parsed.strings, c.expected) << c.what;
    EXPECT_EQ(parsed.count, 1) << c.what;
    EXPECT_EQ(parsed.program_path, "\\x\\dovoze") << c.what;
  }
}

TEST(HostDosEnvironment, TooLargeKeepsPathAndAsManyOthersAsFitInOrder) {
  std::vector<std::string> strings;
  for (int i = 0; i < 40; ++i) {
    strings.push_back("V" + std::to_string(100 + i) + "=" + std::string(900 + 7 * i, 'x'));
    if (i == 30) strings.push_back("PATH=/usr/local/bin:/usr/bin");
  }
  strings.push_back("SHORT=1");
  HostDos dos = Dos(strings, "/opt/dovoze");
  Parsed parsed = Parse(dos.EnvironmentBlock());

  ASSERT_TRUE(parsed.ended) << "the end of the strings lies within the bytes searched";
  EXPECT_EQ(parsed.program_path, "\\opt\\dovoze");
  EXPECT_NE(
      std::find(parsed.strings.begin(), parsed.strings.end(), "PATH=\\usr\\local\\bin;\\usr\\bin"),
      parsed.strings.end());
  EXPECT_NE(std::find(parsed.strings.begin(), parsed.strings.end(), "SHORT=1"),
            parsed.strings.end())
      << "a small string after the ones that did not fit still fits";

  std::size_t room = kSearched - (parsed.end + 2);
  std::size_t next = 0;
  for (const std::string& original : strings) {
    std::string converted =
        original.starts_with("PATH=") ? "PATH=\\usr\\local\\bin;\\usr\\bin" : original;
    if (next < parsed.strings.size() && parsed.strings[next] == converted) {
      ++next;
    } else {
      EXPECT_GT(original.size() + 1, room) << "left out though it fits: " << original.substr(0, 8);
    }
  }
  EXPECT_EQ(next, parsed.strings.size()) << "the kept strings are the originals, in their order";
  EXPECT_LT(parsed.strings.size(), strings.size()) << "the environment did not fit";
}

TEST(HostDosEnvironment, APathTooLargeForTheBlockIsCutAfterAWholeEntry) {
  std::string value;
  for (int i = 0; value.size() < 40000; ++i)
    value += (i ? ":" : "") + std::string("/dir") + std::to_string(10000 + i);
  HostDos dos = Dos({"A=1", "PATH=" + value}, "/opt/dovoze");
  Parsed parsed = Parse(dos.EnvironmentBlock());

  ASSERT_TRUE(parsed.ended);
  ASSERT_FALSE(parsed.strings.empty());
  const std::string& kept = parsed.strings.back();
  std::string converted = "PATH=" + value;
  std::replace(converted.begin(), converted.end(), ':', ';');
  std::replace(converted.begin(), converted.end(), '/', '\\');
  ASSERT_LT(kept.size(), converted.size());
  EXPECT_EQ(converted.substr(0, kept.size()), kept);
  EXPECT_EQ(converted[kept.size()], ';') << "cut where an entry ends";
  // The next entry (";\\dirNNNNN") would not have fitted beside the NUL that ends the list.
  EXPECT_GT(kept.size() + 1 + 10, kSearched - 1);
}

// Around the last byte that fits: the PATH string, its NUL and the NUL that ends the list must
// all lie within the bytes searched.
TEST(HostDosEnvironment, APathIsCutAtTheLastEntryWhoseNulStillFits) {
  struct Case {
    const char* what;
    std::size_t long_entry;  // letters of the second entry
    std::size_t kept;        // length of the PATH string in the block
  };
  // "PATH=\x;\" then the letters, then ";\b": the second ';' stands at 9 + long_entry.
  const Case cases[] = {
      {"the whole string just fits", 32753, 32765},
      {"one byte more: cut after the long entry", 32754, 32763},
      {"the long entry ends at the last byte that fits", 32756, 32765},
      {"the long entry ends one byte too late: cut after the first", 32757, 7},
  };
  for (const Case& c : cases) {
    const std::string value = "/x:/" + std::string(c.long_entry, 'a') + ":/b";
    HostDos dos = Dos({"PATH=" + value}, "/opt/dovoze");
    Parsed parsed = Parse(dos.EnvironmentBlock());
    ASSERT_TRUE(parsed.ended) << c.what;
    ASSERT_EQ(parsed.strings.size(), 1u) << c.what;
    std::string converted = "PATH=\\x;\\" + std::string(c.long_entry, 'a') + ";\\b";
    EXPECT_EQ(parsed.strings[0], converted.substr(0, c.kept)) << c.what;
    EXPECT_EQ(parsed.program_path, "\\opt\\dovoze") << c.what;
  }
}

}  // namespace
}  // namespace dovoze::host::testing

namespace dovoze::host::testing {
namespace {

// DOS keeps 99 characters of the program's path: a longer one is given through the program's
// directory, so that VOV.EXE beside it is still found there. A short one stays as it is.
TEST(HostDosEnvironment, AProgramPathTooLongForDosIsGivenThroughItsDirectory) {
  TempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 120) deep += "/" + std::string(20, 'd');
  std::filesystem::create_directories(deep);
  WriteFile(deep + "/VOV.EXE", "beside");

  HostDos dos = Dos({"PATH=/bin"}, deep + "/dovoze");
  const std::string shown = Parse(dos.EnvironmentBlock()).program_path;
  EXPECT_LE(shown.size(), 99u) << shown;
  ASSERT_TRUE(shown.ends_with("\\dovoze")) << shown;
  const std::string beside = shown.substr(0, shown.size() - 6) + "VOV.EXE";
  platform::DosResult opened = dos.Open(beside, platform::kAccessRead);
  ASSERT_EQ(opened.error, 0) << beside;
  uint8_t bytes[6] = {};
  EXPECT_EQ(dos.Read(static_cast<uint16_t>(opened.value), bytes, 6).value, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 6), "beside");

  HostDos plain = Dos({"PATH=/bin"}, "/opt/x/dovoze");
  EXPECT_EQ(Parse(plain.EnvironmentBlock()).program_path, "\\opt\\x\\dovoze");
}

}  // namespace
}  // namespace dovoze::host::testing
