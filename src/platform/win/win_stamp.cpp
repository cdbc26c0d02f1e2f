/*
 * Converts between UTC file times and packed DOS stamps by way of SYSTEMTIME in the local zone. A
 * DOS stamp counts seconds in twos, so the way back takes the finer part from the original time
 * where the two agree.
 */
#include "platform/win/win_stamp.h"

#include "platform/stamp_packing.h"

namespace dovoze::win {
namespace {

constexpr uint64_t kTicksPerMillisecond = 10000;

bool LocalOf(const FILETIME& time, SYSTEMTIME& local) {
  SYSTEMTIME utc = {};
  return FileTimeToSystemTime(&time, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
}

uint64_t Ticks(const FILETIME& time) {
  return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

}  // namespace

uint32_t StampOfFileTime(const FILETIME& time) {
  SYSTEMTIME local = {};
  // A time that Windows cannot convert gets the first stamp instead of an error.
  if (!LocalOf(time, local)) return platform::kFirstStamp;
  return platform::PackStamp({local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond});
}

std::optional<FILETIME> FileTimeOfStamp(uint32_t stamp, const FILETIME& original) {
  platform::StampFields f = platform::UnpackStamp(stamp);
  if (!platform::IsRealStamp(f)) return std::nullopt;
  SYSTEMTIME local = {};
  local.wYear = static_cast<WORD>(f.year);
  local.wMonth = static_cast<WORD>(f.month);
  local.wDay = static_cast<WORD>(f.day);
  local.wHour = static_cast<WORD>(f.hour);
  local.wMinute = static_cast<WORD>(f.minute);
  local.wSecond = static_cast<WORD>(f.second);
  uint64_t below_millisecond = 0;

  SYSTEMTIME before = {};
  // The date is not compared. With an original of 10:20:31.25, a stamp of 10:20:30 matches, since
  // 31 / 2 and 30 / 2 are both 15, and the second becomes 31 again.
  if (LocalOf(original, before) && before.wHour == f.hour && before.wMinute == f.minute &&
      before.wSecond / 2 == f.second / 2) {
    local.wSecond = before.wSecond;
    local.wMilliseconds = before.wMilliseconds;
    below_millisecond = Ticks(original) % kTicksPerMillisecond;
  }
  SYSTEMTIME utc = {};
  FILETIME time = {};
  if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &time)) {
    return std::nullopt;
  }
  // SYSTEMTIME stops at milliseconds, so the remaining 0 to 9999 ticks are added after the
  // conversion.
  uint64_t ticks = Ticks(time) + below_millisecond;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace dovoze::win
