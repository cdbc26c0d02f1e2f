/*
 * Checks upper-casing in code page 437 over all 256 codes: plain letters by arithmetic, accented
 * ones by a table, and the rest as themselves.
 */
#include <gtest/gtest.h>

#include <map>

#include "editor/upper_case.h"

namespace dovoze {
namespace {

// A letter whose accented capital is not in the code page loses its accent: 0x83 becomes plain A,
// 0x41, while 0x81 has a capital of its own, 0x9A.
TEST(UpperCase437, EveryCodeMapsAsTheCodePageWants) {
  // The accented small letters and their capitals; codes 81h..A7h not listed map to themselves.
  const std::map<uint8_t, uint8_t> accented = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41}, {0x86, 0x8F},
      {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49}, {0x8C, 0x49},
      {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F}, {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55},
      {0x97, 0x55}, {0x98, 0x59}, {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55},
      {0xA4, 0xA5}, {0xA6, 0x41}, {0xA7, 0x4F}};
  // The counter is an int because a uint8_t would wrap before the loop could end.
  for (int code = 0; code <= 0xFF; ++code) {
    uint8_t ch = static_cast<uint8_t>(code);
    uint8_t expected = ch;
    if (ch >= 'a' && ch <= 'z') expected = static_cast<uint8_t>(ch - 'a' + 'A');
    if (auto it = accented.find(ch); it != accented.end()) expected = it->second;
    EXPECT_EQ(UpperCase437(ch), expected) << "code " << code;
  }
}

}  // namespace
}  // namespace dovoze
