#pragma once
// The host's environment and program path laid out as a DOS environment block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dovoze::host {

// The most bytes the strings may take, their NULs and the NUL that ends the list included, so
// that the end of the list lies within the bytes a program searches for it.
inline constexpr std::size_t kEnvironmentStringsMost = 32767;
// Bytes readable in every block: the strings at their most, the two bytes of the count and a
// window of 100 bytes for the program's path, with room to spare.
inline constexpr std::size_t kEnvironmentBlockLeast = 32767 + 4 + 100;

// NAME=value strings, each NUL-terminated, one more NUL, the count 1 as a 16-bit word, the
// program's path NUL-terminated, then zeros. PATH's value and the program's path are turned into
// DOS form (colons to semicolons, slashes to backslashes); the other strings are kept as they
// are, but empty ones and ones holding a NUL are left out. When the strings do not all fit,
// PATH is kept and then every other string, in order, that still fits.
std::vector<uint8_t> BuildEnvironmentBlock(const std::vector<std::string>& environ_strings,
                                           const std::string& program_path);

}  // namespace dovoze::host
