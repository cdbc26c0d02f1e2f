#pragma once
// What DOS is told of the running process: its environment and the real path of its program.
#include <string>
#include <vector>

namespace dovoze::host {

std::vector<std::string> EnvironmentStrings();  // "NAME=value"
// False with a one-line reason when the program's path cannot be read.
bool ProgramPath(std::string& path, std::string& error);

}  // namespace dovoze::host
