#include "files/dos_stamp.h"

namespace dovoze {

DateTime UnpackTime(uint32_t packed) {
  const uint16_t date = static_cast<uint16_t>(packed >> 16);
  const uint16_t time = static_cast<uint16_t>(packed);
  DateTime t;
  t.Year = static_cast<uint16_t>(1980 + (date >> 9));
  t.Month = static_cast<uint8_t>(date >> 5 & 0x0F);
  t.Day = static_cast<uint8_t>(date & 0x1F);
  t.Hour = static_cast<uint8_t>(time >> 11);
  t.Min = static_cast<uint8_t>(time >> 5 & 0x3F);
  t.Sec = static_cast<uint8_t>((time & 0x1F) * 2);
  return t;
}

uint32_t PackTime(const DateTime& t) {
  const uint32_t date = ((t.Year - 1980u) & 0x7F) << 9 | (t.Month & 0x0Fu) << 5 | (t.Day & 0x1Fu);
  const uint32_t time = (t.Hour & 0x1Fu) << 11 | (t.Min & 0x3Fu) << 5 | (t.Sec / 2u & 0x1Fu);
  return date << 16 | time;
}

}  // namespace dovoze
