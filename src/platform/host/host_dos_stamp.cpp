/*
 * Converts between file times and DOS stamps through the local time zone, with the bit packing
 * left to the platform code.
 */
#include "platform/host/host_dos_stamp.h"

#include "platform/stamp_packing.h"

namespace dovoze::host {

uint32_t PackStamp(const timespec& time) {
  tm local{};
  if (!localtime_r(&time.tv_sec, &local)) return platform::kFirstStamp;
  return platform::PackStamp({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec});
}

std::optional<timespec> StampTime(uint32_t stamp, const timespec& original) {
  platform::StampFields f = platform::UnpackStamp(stamp);
  if (!platform::IsRealStamp(f)) return std::nullopt;

  tm local{};
  local.tm_year = f.year - 1900;
  local.tm_mon = f.month - 1;
  local.tm_mday = f.day;
  local.tm_hour = f.hour;
  local.tm_min = f.minute;
  local.tm_sec = f.second;
  // Lets mktime work out whether summer time holds on that date.
  local.tm_isdst = -1;
  long nanoseconds = 0;

  tm before{};
  // An original of 14:30:07.5 packs as 14:30:06; 7 / 2 and 6 / 2 are both 3, so the 7 seconds and
  // the half are kept. The date is not compared.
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
