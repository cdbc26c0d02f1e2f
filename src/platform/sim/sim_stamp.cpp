#include "platform/sim/sim_pc.h"

namespace dovoze::sim {

// DOS's packed form: date in the high word, time of day in the low word, seconds halved.
uint32_t FileStamp::Packed() const {
  uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day) & 0xFFFF;
  uint32_t time = static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2) & 0xFFFF;
  return date << 16 | time;
}

FileStamp FileStamp::Unpack(uint32_t packed) {
  uint16_t date = static_cast<uint16_t>(packed >> 16);
  uint16_t time = static_cast<uint16_t>(packed);
  FileStamp stamp;
  stamp.year = static_cast<uint16_t>(1980 + (date >> 9));
  stamp.month = static_cast<uint8_t>(date >> 5 & 0x0F);
  stamp.day = static_cast<uint8_t>(date & 0x1F);
  stamp.hour = static_cast<uint8_t>(time >> 11);
  stamp.minute = static_cast<uint8_t>(time >> 5 & 0x3F);
  stamp.second = static_cast<uint8_t>((time & 0x1F) * 2);
  return stamp;
}

}  // namespace dovoze::sim
