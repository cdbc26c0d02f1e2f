/*
 * Checks the packing of a date and time into DOS's 32-bit stamp, and which stamp a file carries
 * after it is closed. A write makes the close use the current time, unless the stamp is set after
 * that write.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim_test_support.h"

namespace dovoze::sim {
namespace {

using test::Bytes;

constexpr const char* kTarget = "C:\\VOV.EXE";
const FileStamp kOld{1994, 3, 1, 14, 32, 10};

TEST(FileStampTest, PacksAsDosDoes) {
  // The high word is the date: (1994 - 1980) << 9 | 3 << 5 | 1 = 0x1C61. The low word is the time:
  // 14 << 11 | 32 << 5 | 10 / 2 = 0x7405.
  EXPECT_EQ(kOld.Packed(), 0x1C617405u);
  EXPECT_EQ(FileStamp::Unpack(0x1C617405u), kOld);
  // The latest stamp that fits: seven bits of year end at 1980 + 127, and seconds are kept in
  // steps of two.
  FileStamp last{2107, 12, 31, 23, 59, 58};
  EXPECT_EQ(FileStamp::Unpack(last.Packed()), last);
}

// What the close leaves, by what happened to the file while it was open.
TEST(FileStampTest, CloseStampsAFileWrittenSinceItsLastSetStamp) {
  enum Step { kWrite, kSetStamp };
  const FileStamp kSet{2001, 2, 3, 4, 5, 6};
  const FileStamp kClosing{2027, 1, 2, 12, 1, 0};  // the virtual clock at 12:01:01.5
  struct Case {
    std::vector<Step> steps;
    FileStamp expected;
  };
  const Case cases[] = {
      {{}, kOld},
      {{kWrite}, kClosing},
      {{kWrite, kSetStamp}, kSet},
      {{kSetStamp}, kSet},
      {{kSetStamp, kWrite}, kClosing},
      {{kWrite, kSetStamp, kWrite}, kClosing},
  };
  for (const Case& c : cases) {
    SimPc pc;
    pc.SetToday({2027, 1, 2});
    pc.MakeFile(kTarget, SimFile{Bytes("abc"), kOld, false, false});
    uint16_t handle = static_cast<uint16_t>(pc.Open(kTarget, platform::kAccessReadWrite).value);
    EXPECT_EQ(pc.GetStamp(handle).value, kOld.Packed());
    // Takes the clock from noon to 12:01:01.5, which the two-second steps cut down to 12:01:00.
    pc.Delay(61500);
    for (Step step : c.steps) {
      uint8_t byte = 'z';
      bool done = step == kWrite ? pc.Write(handle, &byte, 1).value == 1 : pc.SetStamp(handle, kSet.Packed()).ok();
      EXPECT_TRUE(done);
    }
    EXPECT_TRUE(pc.Close(handle).ok());
    EXPECT_EQ(pc.File(kTarget)->stamp, c.expected) << c.steps.size();
  }
}

}  // namespace
}  // namespace dovoze::sim
