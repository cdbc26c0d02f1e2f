#pragma once
// The environment block as DOS builds it for a program.
#include <string>
#include <vector>

#include "platform/pc.h"

namespace dovoze::sim {

struct EnvironmentSetting {
  std::vector<std::string> strings;  // "NAME=value", in order
  std::string program_path;          // stored from DOS 3.0 on
  platform::DosVersionNumber version;
  bool unterminated = false;  // no two NULs in a row anywhere in the block
};

std::vector<uint8_t> BuildEnvironmentBlock(const EnvironmentSetting& setting);

}  // namespace dovoze::sim
