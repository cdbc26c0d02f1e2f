#pragma once
// What the output must suit, decided from the environment: the character set the locale names,
// how this terminal takes a cursor shape and gives its own back, whether its erase fills with
// the current background, and how its keys are put in the mode its entry describes. Pure functions of what they are given, so that each rule is tested alone.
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
  // Sent at the start and after a stop (smkx), and at every end (rmkx): the keys then send
  // what the entry's key capabilities say. Empty for an entry without them, or none.
  std::string keypad_on;
  std::string keypad_off;
  // The emulator draws its cursor in its own default foreground, whatever the cell's colours:
  // black over DOVOZE's black cells in the stock (black on white) rxvt-unicode and mlterm.
  bool cursor_in_default_foreground = false;
  // What gives the terminal its own cursor style back, once a run has set one.
  std::string cursor_style_reset = "\x1B[2 q";
};

// A variable's value, or null when it is not set.
using GetEnv = std::function<const char*(const char*)>;

// The locale that decides the character set: the first of LC_ALL, LC_CTYPE and LANG that is
// set and not empty; none when none is.
std::optional<std::string> CharacterSetLocale(const GetEnv& get_env);
// Whether a locale's name says UTF-8 ("UTF-8", "utf8", in any case), installed or not.
bool NamesUtf8(std::string_view locale);

CursorShapes CursorShapesOf(std::string_view term);
// rxvt and its successors, and mlterm: neither can be asked for its colours nor give its cursor
// colour back once it is set, so the cell under the cursor is lit instead.
bool CursorInDefaultForeground(std::string_view term);

// The terminfo directories searched, in order: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS (an empty
// entry stands for the system's), then the system's.
std::vector<std::string> TerminfoDirectories(const GetEnv& get_env);
// What the host reads of a compiled terminfo entry: its "bce" (background colour erase) flag,
// whether it has "cup" (cursor addressing), its keypad strings and its cursor style's reset.
struct TerminfoEntry {
  bool background_erase = false;
  bool cursor_address = false;
  std::string keypad_transmit;  // smkx
  std::string keypad_local;     // rmkx
  std::optional<std::string> cursor_style_reset;  // Se, an extended capability
};
// The entry of that name; none when no entry of that name is found or it cannot be read.
std::optional<TerminfoEntry> ReadTerminfoEntry(std::string_view term, const std::vector<std::string>& directories);
// Without an entry, screen and its variants erase to the default background; others are
// taken to fill with the current one, as almost all do.
bool EraseFillsBackground(std::string_view term, std::optional<bool> terminfo_bce);
// A terminal that cannot place the cursor cannot show the screen: TERM=dumb, or an entry
// without cup. Without an entry, any other name is taken to be able to, as almost all are.
bool AddressesCursor(std::string_view term, std::optional<bool> terminfo_cup);
// The entry's Se; without one, the steady block, which the emulators whose entries lack it
// (rxvt-unicode, mlterm) start with. Their ESC [ 0 SP q would be a blinking block. The Linux
// console's own size is its default one.
std::string CursorStyleReset(CursorShapes shapes, const std::optional<std::string>& terminfo_se);

// All of it for this process: installed_utf8 says whether the installed locale's own character
// set is UTF-8, for a name that does not say.
TerminalTraits TraitsOf(const GetEnv& get_env, const std::function<bool()>& installed_utf8);

}  // namespace dovoze::host
