#pragma once
// File times as DOS stamps, in local time.
#include <windows.h>

#include <cstdint>
#include <optional>

namespace dovoze::win {

// The stamp of a file time (UTC), in the local time of that date.
uint32_t StampOfFileTime(const FILETIME& time);

// The file time a stamp stands for, or nothing when the stamp names no real date and time. When
// the stamp's time of day is that of `original` (to DOS's two seconds), original's exact seconds
// and fraction are kept, so that a stamp read and set back keeps the time of day to the second.
std::optional<FILETIME> FileTimeOfStamp(uint32_t stamp, const FILETIME& original);

}  // namespace dovoze::win
