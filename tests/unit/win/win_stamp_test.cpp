// File times as DOS stamps in local time.
#include "platform/win/win_stamp.h"

#include <gtest/gtest.h>

#include "platform/stamp_packing.h"

namespace dovoze::win {
namespace {

// A null time zone means the machine's own, so the expected values hold wherever the tests run.
// The 0 after the month is the day of the week, which the conversion ignores.
FILETIME LocalTime(int year, int month, int day, int hour, int minute, int second, int milliseconds = 0) {
  SYSTEMTIME local = {static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day),
                      static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second),
                      static_cast<WORD>(milliseconds)};
  SYSTEMTIME utc = {};
  FILETIME time = {};
  EXPECT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
  EXPECT_TRUE(SystemTimeToFileTime(&utc, &time));
  return time;
}

// FILETIME has no comparison of its own; its two halves make one 64-bit count of 100-nanosecond
// steps.
uint64_t Ticks(const FILETIME& time) { return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

uint32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  return platform::PackStamp({year, month, day, hour, minute, second});
}

TEST(WinStamp, IsLocalTimeInTwoSecondSteps) {
  // Stamps count seconds in twos, so 11.5 seconds goes down to 10.
  EXPECT_EQ(StampOfFileTime(LocalTime(1994, 3, 1, 14, 32, 11, 500)), Stamp(1994, 3, 1, 14, 32, 10));
  EXPECT_EQ(StampOfFileTime(LocalTime(2026, 7, 15, 23, 59, 58)), Stamp(2026, 7, 15, 23, 59, 58));
  // Stamps begin with 1980, so an earlier date becomes the first of January of that year.
  EXPECT_EQ(StampOfFileTime(LocalTime(1979, 12, 31, 12, 0, 0)), Stamp(1980, 1, 1, 12, 0, 0)) << "the time of day kept";
}

TEST(WinStamp, ANewDateKeepsTheOldTimeOfDayToItsFraction) {
  const FILETIME original = LocalTime(1994, 3, 1, 14, 32, 11, 500);
  // The original's 14:32:11.5 packs to the same 14:32:10 as the new stamp, so the time counts as
  // unchanged and its 11.5 seconds are kept.
  std::optional<FILETIME> moved = FileTimeOfStamp(Stamp(2026, 12, 22, 14, 32, 10), original);
  ASSERT_TRUE(moved);
  EXPECT_EQ(Ticks(*moved), Ticks(LocalTime(2026, 12, 22, 14, 32, 11, 500)));
}

TEST(WinStamp, AnotherTimeOfDayIsTakenAtItsEvenSecond) {
  const FILETIME original = LocalTime(1994, 3, 1, 14, 32, 11, 500);
  std::optional<FILETIME> other = FileTimeOfStamp(Stamp(2026, 12, 22, 8, 0, 30), original);
  ASSERT_TRUE(other);
  EXPECT_EQ(Ticks(*other), Ticks(LocalTime(2026, 12, 22, 8, 0, 30)));
}

TEST(WinStamp, AStampOfNoRealDateOrTimeHasNoFileTime) {
  const FILETIME original = LocalTime(1994, 3, 1, 14, 32, 10);
  // Day 30, month 13 and hour 24 all fit their bit fields, so packing lets them through and the
  // conversion has to refuse them.
  EXPECT_FALSE(FileTimeOfStamp(Stamp(2026, 2, 30, 12, 0, 0), original));
  EXPECT_FALSE(FileTimeOfStamp(Stamp(2026, 13, 1, 12, 0, 0), original));
  EXPECT_FALSE(FileTimeOfStamp(Stamp(2026, 1, 1, 24, 0, 0), original));
}

}  // namespace
}  // namespace dovoze::win
