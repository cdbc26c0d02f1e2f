#include "platform/host/host_dos_stamp.h"

namespace dovoze::host {
namespace {

constexpr uint32_t kFirstDate = 0u << 9 | 1u << 5 | 1u;     // 1980-01-01
constexpr uint32_t kLastDate = 127u << 9 | 12u << 5 | 31u;  // 2107-12-31

struct StampFields {
  int year, month, day, hour, minute, second;
};

StampFields Unpack(uint32_t stamp) {
  uint32_t date = stamp >> 16;
  uint32_t time = stamp & 0xFFFF;
  return {static_cast<int>(1980 + (date >> 9)), static_cast<int>((date >> 5) & 15),
          static_cast<int>(date & 31),          static_cast<int>(time >> 11),
          static_cast<int>((time >> 5) & 63),   static_cast<int>((time & 31) * 2)};
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsReal(const StampFields& f) {
  return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= DaysInMonth(f.year, f.month) &&
         f.hour < 24 && f.minute < 60 && f.second < 60;
}

}  // namespace

uint32_t PackStamp(const timespec& time) {
  tm local{};
  if (!localtime_r(&time.tv_sec, &local)) return kFirstDate << 16;
  // A date DOS cannot hold becomes its nearest; the time of day is the file's all the same, so a
  // run that keeps the time and dates the file today keeps it.
  const int year = local.tm_year + 1900;
  uint32_t date = year < 1980   ? kFirstDate
                  : year > 2107 ? kLastDate
                                : static_cast<uint32_t>(year - 1980) << 9 |
                                      static_cast<uint32_t>(local.tm_mon + 1) << 5 |
                                      static_cast<uint32_t>(local.tm_mday);
  uint32_t clock = static_cast<uint32_t>(local.tm_hour) << 11 |
                   static_cast<uint32_t>(local.tm_min) << 5 |
                   static_cast<uint32_t>(local.tm_sec / 2);
  return date << 16 | clock;
}

std::optional<timespec> StampTime(uint32_t stamp, const timespec& original) {
  StampFields f = Unpack(stamp);
  if (!IsReal(f)) return std::nullopt;

  tm local{};
  local.tm_year = f.year - 1900;
  local.tm_mon = f.month - 1;
  local.tm_mday = f.day;
  local.tm_hour = f.hour;
  local.tm_min = f.minute;
  local.tm_sec = f.second;
  local.tm_isdst = -1;
  long nanoseconds = 0;

  tm before{};
  if (localtime_r(&original.tv_sec, &before) && before.tm_hour == f.hour &&
      before.tm_min == f.minute && before.tm_sec / 2 == f.second / 2) {
    local.tm_sec = before.tm_sec;
    nanoseconds = original.tv_nsec;
  }
  time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return std::nullopt;
  return timespec{seconds, nanoseconds};
}

}  // namespace dovoze::host
