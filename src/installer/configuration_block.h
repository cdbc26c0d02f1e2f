#pragma once
// The 17-byte configuration block inside VOV.EXE, byte for byte as VOV.EXE reads it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace dovoze {

// The marker that begins the block: length byte 8, then "VUZ801IZ".
inline constexpr std::array<uint8_t, 9> BlockMarker = {8, 'V', 'U', 'Z', '8', '0', '1', 'I', 'Z'};
inline constexpr uint16_t BlockMarkerLength = static_cast<uint16_t>(BlockMarker.size());

// The bytes read and written.
inline constexpr uint16_t BlockLength = 17;

struct ConfigurationBlock {
  std::array<uint8_t, 9> Marker;  // written back as read
  uint8_t TouchCurrent;           // flags: 0 no, anything else yes
  uint8_t TouchLow;
  uint8_t TouchHigh;
  uint8_t IgnoreTime;
  uint8_t AcceptHighDates;
  uint8_t ProcessSfx;
  std::array<uint8_t, 2> ErrorCycles;  // unsigned 16-bit, low byte first

  uint16_t ErrorCyclesValue() const {
    return static_cast<uint16_t>(ErrorCycles[0] | ErrorCycles[1] << 8);
  }
  void SetErrorCycles(uint16_t value) {
    ErrorCycles = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  }

  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};

static_assert(sizeof(ConfigurationBlock) == BlockLength);
static_assert(offsetof(ConfigurationBlock, TouchCurrent) == 9);
static_assert(offsetof(ConfigurationBlock, TouchLow) == 10);
static_assert(offsetof(ConfigurationBlock, TouchHigh) == 11);
static_assert(offsetof(ConfigurationBlock, IgnoreTime) == 12);
static_assert(offsetof(ConfigurationBlock, AcceptHighDates) == 13);
static_assert(offsetof(ConfigurationBlock, ProcessSfx) == 14);
static_assert(offsetof(ConfigurationBlock, ErrorCycles) == 15);

}  // namespace dovoze
