#pragma once
// The host's environment and program path laid out as a DOS environment block.
#include <string>
#include <vector>

#include "platform/dos_environment.h"

namespace dovoze::host {

using platform::kEnvironmentBlockLeast;
using platform::kEnvironmentStringsMost;

// The block of platform::LayOutEnvironmentBlock, with PATH's value and the program's path
// turned into DOS form first (colons to semicolons, slashes to backslashes); the other strings
// are kept as they are.
std::vector<uint8_t> BuildEnvironmentBlock(const std::vector<std::string>& environ_strings,
                                           const std::string& program_path);

}  // namespace dovoze::host
