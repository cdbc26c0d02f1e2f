/*
 * Builds the key table's stored bytes from a hand-written list and holds them against the
 * linked-in KeyTableStorage, then against the file of the built program. ExpectedStoredBytes feeds
 * both tests, so a change to the table needs the same change here, order of entries included. The
 * second test locates the table in the file by its 17 leading bytes and so depends on their
 * occurring there exactly once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/key_table.h"

namespace dovoze {
namespace {

// The stored form, written out here from the key list and not from the source: the
// identification string, the entries, the terminator and the 32 spare zero bytes.
std::vector<uint8_t> ExpectedStoredBytes() {
  struct Row {
    std::vector<uint8_t> keys;
    uint8_t command;
  };
  const Row rows[] = {
      {{0x00, 0x00}, 4},  {{0x00, 0x3B}, 19}, {{0x00, 0x47}, 6},  {{0x00, 0x4B}, 8},
      {{0x00, 0x4D}, 9},  {{0x00, 0x4F}, 7},  {{0x00, 0x52}, 18}, {{0x00, 0x53}, 13},
      {{0x00, 0x73}, 10}, {{0x00, 0x74}, 11}, {{0x00, 0x75}, 14}, {{0x00, 0x77}, 15},
      {{0x01}, 10},       {{0x04}, 9},        {{0x06}, 11},       {{0x07}, 13},
      {{0x08}, 12},       {{0x0D}, 3},        {{0x10}, 2},        {{0x12}, 5},
      {{0x13}, 8},        {{0x14}, 17},       {{0x18}, 16},       {{0x19}, 16},
      {{0x1B}, 4},        {{0x7F}, 12},       {{0x11, 0x04}, 7},  {{0x11, 0x0C}, 5},
      {{0x11, 0x13}, 6},  {{0x11, 0x19}, 14}, {{0x00, 0xEF}, 3},  {{0x00, 0xEE}, 4},
      {{0x00, 0xED}, 19}};
  const std::string id = "dovoze key array";
  std::vector<uint8_t> bytes;
  bytes.push_back(static_cast<uint8_t>(id.size()));
  for (char ch : id) bytes.push_back(static_cast<uint8_t>(ch));
  for (const Row& row : rows) {
    // The length counts the keys and the command but not itself: {0x11, 0x04} with command 7
    // becomes 3, 0x11, 0x04, 7.
    bytes.push_back(static_cast<uint8_t>(row.keys.size() + 1));
    for (uint8_t key : row.keys) bytes.push_back(key);
    bytes.push_back(row.command);
  }
  // An entry's length is at least 2, so a length of 0 can only be the end.
  bytes.push_back(0);
  bytes.resize(bytes.size() + 32, 0);
  return bytes;
}

TEST(KeyTable, IsStoredAsTheIdentificationStringTheEntriesAndTheSpareBytes) {
  const std::vector<uint8_t> expected = ExpectedStoredBytes();
  // 17 bytes of string with its length, 19 two-byte keys at 4, 14 one-byte keys at 3, the
  // terminator and the spare bytes: 17 + 76 + 42 + 1 + 32 = 168.
  ASSERT_EQ(expected.size(), 168u);
  ASSERT_EQ(KeyTableStorage.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), KeyTableStorage.begin()));
  EXPECT_EQ(KeyTable, KeyTableStorage.data() + 17) << "the first entry follows the string";
}

#ifndef DOVOZE_BINARY
#error "DOVOZE_BINARY must name the built program"
#endif

TEST(KeyTable, TheProgramCarriesItWhereAPatcherFindsIt) {
  std::ifstream file(DOVOZE_BINARY, std::ios::binary);
  ASSERT_TRUE(file) << DOVOZE_BINARY;
  const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), {});
  const std::vector<uint8_t> expected = ExpectedStoredBytes();
  // The length byte is part of the pattern, so the bare text without it is no match.
  const std::vector<uint8_t> id(expected.begin(), expected.begin() + 17);

  std::vector<std::size_t> found;
  for (auto it = image.begin();
       (it = std::search(it, image.end(), id.begin(), id.end())) != image.end(); ++it) {
    found.push_back(static_cast<std::size_t>(it - image.begin()));
  }
  ASSERT_EQ(found.size(), 1u) << "the identification string must be unique in the program";
  // Keeps the comparison below from reading past the end of the image.
  ASSERT_LE(found[0] + expected.size(), image.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                         image.begin() + static_cast<std::ptrdiff_t>(found[0])));
}

}  // namespace
}  // namespace dovoze
