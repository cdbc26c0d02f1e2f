#pragma once
// The process's environment and its own path, as DOS strings in a code page.
#include <string>
#include <vector>

namespace dovoze::win {

// NAME=value strings of the environment; the hidden ones of Windows (=C:=C:\DIR, ...) left out.
// A character with no byte in the code page becomes '?', which no DOS name holds, so that a
// PATH entry holding one names nothing.
std::vector<std::string> DosEnvironmentStrings(unsigned code_page);

// The program's own path from the module's file name. Where it is longer than the 99 characters
// DOS keeps, or holds a character that the code page lacks, its short (8.3) form is taken when
// the volume has one.
std::string DosProgramPath(unsigned code_page);

// What DosEnvironmentStrings and DosProgramPath make of Windows strings.
std::string DosStringOf(const std::wstring& text, unsigned code_page);

}  // namespace dovoze::win
