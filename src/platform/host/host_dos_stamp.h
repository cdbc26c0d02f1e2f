#pragma once
// Modification times as DOS date and time stamps, in local time.
#include <cstdint>
#include <ctime>
#include <optional>

namespace dovoze::host {

// date << 16 | time, DOS's packing: (year - 1980) << 9 | month << 5 | day, and
// hour << 11 | minute << 5 | second / 2. A date before 1980 gives the first date DOS has, one
// after 2107 the last, with the time of day as it is.
uint32_t PackStamp(const timespec& time);

// The time a stamp stands for, or nothing when the stamp names no real date and time. When the
// stamp's time of day is that of `original` (to DOS's two seconds), original's exact seconds and
// nanoseconds are kept, so that a stamp read and set back keeps the time of day to the second.
std::optional<timespec> StampTime(uint32_t stamp, const timespec& original);

}  // namespace dovoze::host
