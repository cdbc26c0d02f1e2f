// The strings of compiled terminfo entries, as the database keeps them (data/terminfo): the
// standard ones by place, the extended ones by name, and nothing read past an entry cut short.
#include "platform/host/terminfo_strings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace dovoze::host {
namespace {

std::string EntryBytes(const std::string& path) {
  std::ifstream in(std::string(HOST_TEST_DATA) + "/terminfo/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TerminfoStrings, StandardStringsByPlaceAndExtendedOnesByName) {
  struct Case {
    const char* entry;
    std::optional<std::string> smkx, rmkx, se, cr;
  };
  const Case cases[] = {
      {"x/xterm-256color", "\x1B[?1h\x1B=", "\x1B[?1l\x1B>", "\x1B[2 q", "\x1B]112\x07"},
      {"s/screen", "\x1B[?1h\x1B=", "\x1B[?1l\x1B>", std::nullopt, std::nullopt},  // legacy numbers, few extended
      {"l/linux", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<TerminfoStrings> strings = TerminfoStrings::Parse(EntryBytes(c.entry));
    ASSERT_TRUE(strings) << c.entry;
    EXPECT_EQ(strings->Standard(kKeypadTransmit), c.smkx) << c.entry;
    EXPECT_EQ(strings->Standard(kKeypadLocal), c.rmkx) << c.entry;
    EXPECT_EQ(strings->Extended("Se"), c.se) << c.entry;
    EXPECT_EQ(strings->Extended("Cr"), c.cr) << c.entry;
    EXPECT_EQ(strings->Extended("no-such-capability"), std::nullopt) << c.entry;
    EXPECT_EQ(strings->Standard(100000), std::nullopt) << c.entry;
  }
}

// Every shorter piece of an entry either is no entry or gives only strings it holds whole; the
// sanitizers see any read past its end.
TEST(TerminfoStrings, AnEntryCutShortGivesNothingItDoesNotHold) {
  const std::string whole = EntryBytes("x/xterm-256color");
  ASSERT_GT(whole.size(), 1000u);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    std::optional<TerminfoStrings> strings = TerminfoStrings::Parse(whole.substr(0, size));
    if (!strings) continue;
    for (std::optional<std::string> value : {strings->Standard(kKeypadTransmit), strings->Extended("Se")}) {
      if (value) {
        EXPECT_NE(whole.find(*value + '\0'), std::string::npos) << size;
      }
    }
  }
  EXPECT_FALSE(TerminfoStrings::Parse("not an entry at all"));
}

}  // namespace
}  // namespace dovoze::host
