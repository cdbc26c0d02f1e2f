#pragma once
// An environment and a program path laid out as a DOS environment block; shared by the real
// hosts, which give their strings in DOS form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dovoze::platform {

// The most bytes the strings may take, their NULs and the NUL that ends the list included, so
// that the end of the list lies within the bytes a program searches for it.
inline constexpr std::size_t kEnvironmentStringsMost = 32767;
// Bytes readable in every block: the strings at their most, the two bytes of the count and a
// window of 100 bytes for the program's path, with room to spare.
inline constexpr std::size_t kEnvironmentBlockLeast = 32767 + 4 + 100;

// NAME=value strings, each NUL-terminated, one more NUL, the count 1 as a 16-bit word, the
// program's path NUL-terminated (cut at a NUL in it), then zeros. Empty strings and ones holding
// a NUL are left out. When the strings do not all fit, the first PATH string is kept (cut after
// its last whole entry that fits) and then every other string, in order, that still fits.
std::vector<uint8_t> LayOutEnvironmentBlock(const std::vector<std::string>& dos_strings,
                                            const std::string& dos_program_path);

}  // namespace dovoze::platform
