#pragma once
// The Windows machine for --show and --set: Win32 files, no console needed; and the command
// line's arguments as DOS strings in the console's code page.
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace dovoze::win {

std::unique_ptr<platform::Pc> OpenScriptedPc(std::string& error);

// argv as the runtime gives it (the system's ANSI code page) in the code page of DOS names.
std::vector<std::string> DosArguments(int argc, char** argv);

}  // namespace dovoze::win
