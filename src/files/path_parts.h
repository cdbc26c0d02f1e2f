#pragma once
// The two path-string operations that build a candidate: a directory, ready for a file name.
#include <cstdint>
#include <string_view>

#include "common/short_string.h"

namespace dovoze {

// NUL, colon and backslash end a directory part; the forward slash does not.
inline constexpr std::string_view PathDelimiters{"\0:\\", 3};

bool IsPathDelimiter(uint8_t ch);

// C:\TOOLS\DOVOZE.EXE -> C:\TOOLS, C:\DOVOZE.EXE -> C:\, C:DOVOZE.EXE -> C:,
// \DOVOZE.EXE -> \, DOVOZE.EXE -> empty.
ShortString DirectoryPart(const ShortString& path);

// Appends a backslash unless the path is empty or already ends in a delimiter.
ShortString EnsureDirSeparator(const ShortString& path);

}  // namespace dovoze
