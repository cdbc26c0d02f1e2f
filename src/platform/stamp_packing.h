#pragma once
// DOS's packed file stamp, date << 16 | time: (year - 1980) << 9 | month << 5 | day, and
// hour << 11 | minute << 5 | second / 2. Shared by the real hosts, which turn their own clocks
// into it and back.
#include <cstdint>

namespace dovoze::platform {

struct StampFields {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

inline constexpr uint32_t kFirstStamp = (0u << 9 | 1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00

constexpr StampFields UnpackStamp(uint32_t stamp) {
  uint32_t date = stamp >> 16;
  uint32_t time = stamp & 0xFFFF;
  return {static_cast<int>(1980 + (date >> 9)), static_cast<int>((date >> 5) & 15),
          static_cast<int>(date & 31),          static_cast<int>(time >> 11),
          static_cast<int>((time >> 5) & 63),   static_cast<int>((time & 31) * 2)};
}

// A date before 1980 gives the first date DOS has, one after 2107 the last, with the time of day
// as it is: a run that dates the file today keeps the time it had. An odd second is rounded down
// to DOS's two-second step.
constexpr uint32_t PackStamp(const StampFields& f) {
  constexpr uint32_t kFirstDate = 0u << 9 | 1u << 5 | 1u;     // 1980-01-01
  constexpr uint32_t kLastDate = 127u << 9 | 12u << 5 | 31u;  // 2107-12-31
  uint32_t date = f.year < 1980   ? kFirstDate
                  : f.year > 2107 ? kLastDate
                                  : static_cast<uint32_t>(f.year - 1980) << 9 |
                                        static_cast<uint32_t>(f.month) << 5 | static_cast<uint32_t>(f.day);
  uint32_t time = static_cast<uint32_t>(f.hour) << 11 | static_cast<uint32_t>(f.minute) << 5 |
                  static_cast<uint32_t>(f.second / 2);
  return date << 16 | time;
}

constexpr bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Whether the fields name a date and time that exist (a packed stamp can hold month 13, day 0,
// hour 31, minute 63 or second 62).
constexpr bool IsRealStamp(const StampFields& f) {
  return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= DaysInMonth(f.year, f.month) &&
         f.hour < 24 && f.minute < 60 && f.second < 60;
}

}  // namespace dovoze::platform
