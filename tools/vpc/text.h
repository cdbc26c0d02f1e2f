#pragma once
// Small text helpers of the runner: case-blind paths, and bytes shown so they can be pasted back
// into a scenario.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/sim/sim_pc.h"

namespace dovoze::vpc {

std::string UpperCase(std::string_view text);
// DOS paths are the same when they differ only in the case of their letters.
bool SamePath(std::string_view a, std::string_view b);
// Code page 437 bytes as a quoted scenario word: glyphs above 7Fh in UTF-8, control bytes,
// quotes and backslashes escaped.
std::string Quoted(std::string_view bytes);
// "08 56 55"
std::string HexBytes(std::span<const uint8_t> bytes);
// "0x0607"
std::string Hex(uint32_t value, int digits);
// "1994-03-01 14:32:10"
std::string FormatStamp(const sim::FileStamp& stamp);

}  // namespace dovoze::vpc
