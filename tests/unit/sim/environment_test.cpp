/*
 * Checks the bytes of the simulated DOS environment block: NUL-ended strings, one more NUL to
 * close the list and, from version 3 on, a count word and the program's path. Further tests cover
 * the default path and a block whose list is never closed, where a search for the end must find
 * nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sim_test_support.h"

namespace dovoze::sim {
namespace {

// The least size the tests accept: the 32767 bytes that EndOfStrings searches and 104 more.
constexpr std::size_t kReadable = 32767 + 4 + 100;

// Keeps NULs, since it copies by count; from + count must not go past the end of the block.
std::string Text(std::span<const uint8_t> block, std::size_t from, std::size_t count) {
  return std::string(block.begin() + from, block.begin() + from + count);
}

// Index of the first of two NULs in a row within the first 32767 bytes, or npos.
std::size_t EndOfStrings(std::span<const uint8_t> block) {
  // Both bytes of the pair have to lie within the limit, and the block must be at least that long.
  for (std::size_t i = 0; i + 1 < 32767; ++i) {
    if (block[i] == 0 && block[i + 1] == 0) return i;
  }
  return std::string::npos;
}

TEST(EnvironmentTest, LayoutByVersion) {
  struct Case {
    uint8_t major;
    std::vector<std::string> strings;
    std::string program;
    std::string expected;  // the bytes from 0, before the zero padding
    std::size_t end;
  };
  // In the first case PATH=C:\DOS fills bytes 0 to 10 and X=1 bytes 12 to 14, so the closing pair
  // starts at 15. Without strings it starts at 0. The lengths are spelled out because the texts
  // contain NULs.
  const Case cases[] = {
      {6, {"PATH=C:\\DOS", "X=1"}, "C:\\DOVOZE.EXE", std::string("PATH=C:\\DOS\0X=1\0\0\1\0C:\\DOVOZE.EXE\0", 33), 15},
      {3, {}, "C:\\T\\D.EXE", std::string("\0\0\1\0C:\\T\\D.EXE\0", 15), 0},
      {3, {"A=B"}, "", std::string("A=B\0\0\1\0\0", 8), 3},
      {2, {"PATH=A:\\"}, "C:\\DOVOZE.EXE", std::string("PATH=A:\\\0\0\0\0", 12), 8},
      {2, {}, "C:\\DOVOZE.EXE", std::string("\0\0\0\0", 4), 0},
  };
  for (const Case& c : cases) {
    SimPc pc;
    pc.SetDosVersion(c.major, 0);
    pc.SetProgramPath(c.program);
    for (const std::string& s : c.strings) pc.AddEnvironment(s);
    std::span<const uint8_t> block = pc.EnvironmentBlock();
    ASSERT_GE(block.size(), kReadable);
    EXPECT_EQ(Text(block, 0, c.expected.size()), c.expected) << c.program;
    EXPECT_EQ(EndOfStrings(block), c.end) << c.program;
    // Under version 2 this also shows that no count or path follows the strings.
    EXPECT_TRUE(std::all_of(block.begin() + c.expected.size(), block.end(), [](uint8_t b) { return b == 0; }));
  }
}

TEST(EnvironmentTest, DefaultProgramPathFollowsTheCount) {
  SimPc pc;
  std::span<const uint8_t> block = pc.EnvironmentBlock();
  EXPECT_EQ(Text(block, 0, 18), std::string("\0\0\1\0C:\\DOVOZE.EXE\0", 18));
}

TEST(EnvironmentTest, UnterminatedBlockHasNoPairOfNulsAndNoSecondPath) {
  SimPc pc;
  pc.AddEnvironment("COMSPEC=C:\\COMMAND.COM");
  pc.AddEnvironment("PATH=C:\\UTIL");
  pc.SetEnvironmentUnterminated(true);
  std::span<const uint8_t> block = pc.EnvironmentBlock();
  ASSERT_GE(block.size(), kReadable);
  // 22 characters and a NUL, then 12 and a NUL, make 36 bytes; no second NUL may follow.
  EXPECT_EQ(Text(block, 0, 36), std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\UTIL\0", 36));
  // Goes through the whole block, unlike EndOfStrings, which stops at its limit.
  for (std::size_t i = 0; i + 1 < block.size(); ++i) {
    ASSERT_FALSE(block[i] == 0 && block[i + 1] == 0) << "NUL pair at " << i;
  }
  std::string rest = Text(block, 36, block.size() - 36);
  EXPECT_EQ(rest.find("PATH="), std::string::npos);
}

}  // namespace
}  // namespace dovoze::sim
