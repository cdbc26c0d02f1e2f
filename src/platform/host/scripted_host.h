#pragma once
// The terminal host's machine for --show and --set: the POSIX file system, no terminal needed.
#include <memory>
#include <string>

#include "platform/pc.h"

namespace dovoze::host {

// Null with a one-line reason when the program's own path cannot be read.
std::unique_ptr<platform::Pc> OpenScriptedPc(std::string& error);

}  // namespace dovoze::host
