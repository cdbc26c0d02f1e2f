#include "platform/host/terminal_traits.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <utility>

#include "platform/host/terminfo_strings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dovoze::host {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

bool NonEmpty(const char* value) { return value != nullptr && *value != '\0'; }

// The compiled entry's header, six little-endian 16-bit numbers: the magic (legacy or 32-bit
// numbers), then the sizes of the names, the booleans, the numbers, the string offsets and the
// string table. The numbers start on an even byte; an offset past the table is an absent string.
constexpr uint16_t kLegacyMagic = 0432;
constexpr uint16_t kWideMagic = 01036;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kBceIndex = 28;  // the place of "bce" among the boolean capabilities
constexpr std::size_t kCupIndex = 10;  // the place of "cup" among the strings

uint16_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// No compiled entry comes near this; a bigger file is not one.
constexpr std::size_t kMostEntryBytes = 64 * 1024;

// Closes on every way out of the read.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The whole of a regular file of at most kMostEntryBytes; none for anything else. A FIFO or a
// device must not hang the start nor fill memory, so the open never blocks and the read is
// bounded whatever the file claims to be.
std::optional<std::string> ReadEntryFile(const std::string& path) {
  const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  struct stat status = {};
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // Room for the size it claims and one byte more, so that the end is seen in the same reads;
  // zeroing the whole limit would cost a third of the start's page faults. A file that grows
  // meanwhile gets more room, up to the limit.
  const std::size_t claimed = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
  std::string bytes(std::min(claimed, kMostEntryBytes) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() > kMostEntryBytes) break;
      bytes.resize(std::min(2 * bytes.size(), kMostEntryBytes + 1));
    }
    const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMostEntryBytes) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

// The entry is moved into its string table rather than copied: a copy is another page at start.
std::optional<TerminfoEntry> ParseEntry(std::string entry) {
  if (entry.size() < kHeaderSize) return std::nullopt;
  const uint16_t magic = Word(entry, 0);
  if (magic != kLegacyMagic && magic != kWideMagic) return std::nullopt;
  const std::size_t names = Word(entry, 2), booleans = Word(entry, 4), numbers = Word(entry, 6),
                    strings = Word(entry, 8), table = Word(entry, 10);
  const std::size_t at_booleans = kHeaderSize + names;
  const std::size_t at_numbers = (at_booleans + booleans + 1) / 2 * 2;
  const std::size_t at_strings = at_numbers + numbers * (magic == kWideMagic ? 4 : 2);
  if (at_strings + strings * 2 + table > entry.size()) return std::nullopt;  // cut short
  TerminfoEntry read;
  read.background_erase = booleans > kBceIndex && entry[at_booleans + kBceIndex] == 1;
  read.cursor_address = strings > kCupIndex && Word(entry, at_strings + kCupIndex * 2) < table;
  if (std::optional<TerminfoStrings> all = TerminfoStrings::Parse(std::move(entry))) {
    read.keypad_transmit = all->Standard(kKeypadTransmit).value_or("");
    read.keypad_local = all->Standard(kKeypadLocal).value_or("");
    read.cursor_style_reset = all->Extended("Se");
  }
  return read;
}

}  // namespace

std::optional<std::string> CharacterSetLocale(const GetEnv& get_env) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = get_env(name);
    if (NonEmpty(value)) return std::string(value);
  }
  return std::nullopt;
}

bool NamesUtf8(std::string_view locale) {
  std::string lower = Lower(locale);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

CursorShapes CursorShapesOf(std::string_view term) {
  return term.starts_with("linux") ? CursorShapes::ConsoleSize : CursorShapes::Styles;
}

bool CursorInDefaultForeground(std::string_view term) {
  return term.starts_with("rxvt") || term.starts_with("mlterm");
}

std::vector<std::string> TerminfoDirectories(const GetEnv& get_env) {
  const std::array<std::string, 3> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> directories;
  if (const char* terminfo = get_env("TERMINFO"); NonEmpty(terminfo)) directories.emplace_back(terminfo);
  if (const char* home = get_env("HOME"); NonEmpty(home)) directories.push_back(std::string(home) + "/.terminfo");
  if (const char* dirs = get_env("TERMINFO_DIRS"); NonEmpty(dirs)) {
    std::string_view rest = dirs;
    for (;;) {
      std::size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (entry.empty()) {
        directories.insert(directories.end(), system.begin(), system.end());
      } else {
        directories.emplace_back(entry);
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  directories.insert(directories.end(), system.begin(), system.end());
  return directories;
}

// Entries lie under the first letter of their name, or under its code in hexadecimal. What is
// not a readable regular file of an entry's size is passed over as though it were absent.
std::optional<TerminfoEntry> ReadTerminfoEntry(std::string_view term, const std::vector<std::string>& directories) {
  if (term.empty() || term.find('/') != std::string_view::npos) return std::nullopt;
  // Not by printf: its first call touches a page of its own state, a fault at every start.
  constexpr char kDigits[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term[0]);
  const std::string hex = {kDigits[first >> 4], kDigits[first & 0x0F]};
  for (const std::string& directory : directories) {
    for (const std::string& sub : {std::string(1, term[0]), hex}) {
      if (std::optional<std::string> entry = ReadEntryFile(directory + "/" + sub + "/" + std::string(term))) {
        return ParseEntry(std::move(*entry));
      }
    }
  }
  return std::nullopt;
}

bool EraseFillsBackground(std::string_view term, std::optional<bool> terminfo_bce) {
  if (terminfo_bce) return *terminfo_bce;
  return !term.starts_with("screen") || term.find("-bce") != std::string_view::npos;
}

bool AddressesCursor(std::string_view term, std::optional<bool> terminfo_cup) {
  if (terminfo_cup) return *terminfo_cup;
  return term != "dumb";
}

std::string CursorStyleReset(CursorShapes shapes, const std::optional<std::string>& terminfo_se) {
  if (shapes == CursorShapes::ConsoleSize) return "\x1B[?0c";
  return terminfo_se.value_or("\x1B[2 q");
}

TerminalTraits TraitsOf(const GetEnv& get_env, const std::function<bool()>& installed_utf8) {
  TerminalTraits traits;
  std::optional<std::string> locale = CharacterSetLocale(get_env);
  traits.utf8 = (locale && NamesUtf8(*locale)) || installed_utf8();
  const char* term_value = get_env("TERM");
  std::string term = term_value != nullptr ? term_value : "";
  traits.cursor_shapes = CursorShapesOf(term);
  traits.cursor_in_default_foreground = CursorInDefaultForeground(term);
  std::optional<bool> bce, cup;
  std::optional<std::string> se;
  if (const std::optional<TerminfoEntry> entry = ReadTerminfoEntry(term, TerminfoDirectories(get_env))) {
    bce = entry->background_erase;
    cup = entry->cursor_address;
    traits.keypad_on = entry->keypad_transmit;
    traits.keypad_off = entry->keypad_local;
    se = entry->cursor_style_reset;
  }
  traits.cursor_style_reset = CursorStyleReset(traits.cursor_shapes, se);
  traits.erase_fills_background = EraseFillsBackground(term, bce);
  traits.addresses_cursor = AddressesCursor(term, cup);
  return traits;
}

}  // namespace dovoze::host
