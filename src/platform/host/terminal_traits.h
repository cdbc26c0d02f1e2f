#pragma once
// What the output must suit, decided from the environment: the character set the locale names,
// how this terminal takes a cursor shape, and whether its erase fills with the current
// background. Pure functions of what they are given, so that each rule is tested alone.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovoze::host {

// The Linux console takes no DECSCUSR (it would show the sequence's last letter) but has its
// own cursor size, ESC [ ? n c.
enum class CursorShapes { Styles, ConsoleSize };

struct TerminalTraits {
  bool utf8 = true;
  CursorShapes cursor_shapes = CursorShapes::Styles;
  bool erase_fills_background = true;
  bool addresses_cursor = true;  // false: the terminal says it cannot show the screen
};

// A variable's value, or null when it is not set.
using GetEnv = std::function<const char*(const char*)>;

// The locale that decides the character set: the first of LC_ALL, LC_CTYPE and LANG that is
// set and not empty; none when none is.
std::optional<std::string> CharacterSetLocale(const GetEnv& get_env);
// Whether a locale's name says UTF-8 ("UTF-8", "utf8", in any case), installed or not.
bool NamesUtf8(std::string_view locale);

CursorShapes CursorShapesOf(std::string_view term);

// The terminfo directories searched, in order: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS (an empty
// entry stands for the system's), then the system's.
std::vector<std::string> TerminfoDirectories(const GetEnv& get_env);
// What the host reads of a compiled terminfo entry: its "bce" (background colour erase) flag,
// and whether it has "cup" (cursor addressing).
struct TerminfoEntry {
  bool background_erase = false;
  bool cursor_address = false;
};
// The entry of that name; none when no entry of that name is found or it cannot be read.
std::optional<TerminfoEntry> ReadTerminfoEntry(std::string_view term, const std::vector<std::string>& directories);
// Without an entry, screen and its variants erase to the default background; others are
// taken to fill with the current one, as almost all do.
bool EraseFillsBackground(std::string_view term, std::optional<bool> terminfo_bce);
// A terminal that cannot place the cursor cannot show the screen: TERM=dumb, or an entry
// without cup. Without an entry, any other name is taken to be able to, as almost all are.
bool AddressesCursor(std::string_view term, std::optional<bool> terminfo_cup);

// All of it for this process: installed_utf8 says whether the installed locale's own character
// set is UTF-8, for a name that does not say.
TerminalTraits TraitsOf(const GetEnv& get_env, const std::function<bool()>& installed_utf8);

}  // namespace dovoze::host
