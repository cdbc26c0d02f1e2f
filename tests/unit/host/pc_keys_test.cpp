/*
 * Checks the PC key table and its lookups: a code gives back its name, a name its code, and an
 * ASCII character the key that types it.
 */
#include "platform/pc_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace dovoze::platform {
namespace {

TEST(PcKeys, EveryNameAndEveryCodeStandsOnceSoThatANameCanBeFoundFromItsCode) {
  std::set<std::string_view> names;
  std::set<uint16_t> codes;
  for (const PcKey& key : kPcKeys) {
    const std::string_view name = key.name;
    // insert reports false for a value already in the set, so a duplicate fails here by name.
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_TRUE(codes.insert(key.code).second) << name;
    EXPECT_EQ(PcKeyName(key.code), name);
  }
  EXPECT_EQ(PcKeyName(0x1E61), "") << "a typed letter has no name of its own";
}

TEST(PcKeys, EveryAsciiCharacterIsTypedByAKeyThatGivesIt) {
  for (int c = 0; c < 0x80; ++c) {
    std::optional<uint16_t> code = TypingKeyCode(static_cast<uint8_t>(c));
    ASSERT_TRUE(code) << c;
    // The low byte is the character itself; the high byte must be non-zero even for character 0.
    EXPECT_EQ(*code & 0xFF, c);
    EXPECT_NE(*code >> 8, 0) << c;
  }
  EXPECT_FALSE(TypingKeyCode(0x82));
}

TEST(PcKeys, CtrlWithACapitalLetterOnly) {
  // The low byte is the letter's place in the alphabet: M is the 13th, 0x0D.
  EXPECT_EQ(PcKeyCode("Ctrl+A"), 0x1E01);
  EXPECT_EQ(PcKeyCode("Ctrl+M"), 0x320D);
  EXPECT_EQ(PcKeyCode("Ctrl+Z"), 0x2C1A);
  EXPECT_EQ(PcKeyCode("Ctrl+a"), std::nullopt);
  EXPECT_EQ(PcKeyCode("Ctrl+1"), std::nullopt);
  EXPECT_EQ(PcKeyCode("enter"), std::nullopt);
}

}  // namespace
}  // namespace dovoze::platform
