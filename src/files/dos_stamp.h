#pragma once
// DOS's packed date and time: the date in the high word (year − 1980, month, day), the time in
// the low word (hour, minute, seconds halved).
#include <cstdint>

namespace dovoze {

struct DateTime {
  uint16_t Year = 1980;
  uint8_t Month = 1, Day = 1, Hour = 0, Min = 0, Sec = 0;
};

DateTime UnpackTime(uint32_t packed);
uint32_t PackTime(const DateTime& time);

}  // namespace dovoze
