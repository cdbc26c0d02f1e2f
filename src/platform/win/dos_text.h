#pragma once
// DOS bytes and Windows' UTF-16 through a code page: 437 by the shared table of its glyphs,
// any other through the system's tables. Bytes below 80h are ASCII in every DOS code page.
#include <optional>
#include <string>
#include <string_view>

namespace dovoze::win {

inline constexpr unsigned kCodePage437 = 437;

// The code page that DOS names are in: the console's, or the system's OEM code page.
unsigned DosCodePage();

// None when a byte has no character in the code page.
std::optional<std::wstring> WideOfDos(std::string_view dos, unsigned code_page);
// None when a character has no byte in the code page.
std::optional<std::string> DosOfWide(std::wstring_view wide, unsigned code_page);

}  // namespace dovoze::win
