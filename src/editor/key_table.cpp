#include "editor/key_table.h"

namespace dovoze {

// Laid out byte for byte as it is stored; each entry row: length, key bytes, command.
constexpr std::array<uint8_t, KeyTableStorageSize> KeyTableStorage = {
    16, 'd', 'o', 'v', 'o', 'z', 'e', ' ', 'k', 'e', 'y', ' ', 'a', 'r', 'r', 'a', 'y',
    3, 0x00, 0x00, CmdEscape,         // Ctrl+Break
    3, 0x00, 0x3B, CmdHelp,           // F1
    3, 0x00, 0x47, CmdHome,           // Home
    3, 0x00, 0x4B, CmdLeft,           // Left
    3, 0x00, 0x4D, CmdRight,          // Right
    3, 0x00, 0x4F, CmdEnd,            // End
    3, 0x00, 0x52, CmdToggleInsert,   // Ins
    3, 0x00, 0x53, CmdDelete,         // Del
    3, 0x00, 0x73, CmdWordLeft,       // Ctrl+Left
    3, 0x00, 0x74, CmdWordRight,      // Ctrl+Right
    3, 0x00, 0x75, CmdDeleteToEnd,    // Ctrl+End
    3, 0x00, 0x77, CmdDeleteToStart,  // Ctrl+Home
    2, 0x01, CmdWordLeft,             // Ctrl+A
    2, 0x04, CmdRight,                // Ctrl+D
    2, 0x06, CmdWordRight,            // Ctrl+F
    2, 0x07, CmdDelete,               // Ctrl+G
    2, 0x08, CmdBackspace,            // Backspace, Ctrl+H
    2, 0x0D, CmdAccept,               // Enter, Ctrl+M
    2, 0x10, CmdLiteral,              // Ctrl+P
    2, 0x12, CmdRestore,              // Ctrl+R
    2, 0x13, CmdLeft,                 // Ctrl+S
    2, 0x14, CmdDeleteWord,           // Ctrl+T
    2, 0x18, CmdDeleteLine,           // Ctrl+X
    2, 0x19, CmdDeleteLine,           // Ctrl+Y
    2, 0x1B, CmdEscape,               // Esc
    2, 0x7F, CmdBackspace,            // Ctrl+Backspace
    3, 0x11, 0x04, CmdEnd,            // Ctrl+Q, D
    3, 0x11, 0x0C, CmdRestore,        // Ctrl+Q, L
    3, 0x11, 0x13, CmdHome,           // Ctrl+Q, S
    3, 0x11, 0x19, CmdDeleteToEnd,    // Ctrl+Q, Y
    3, 0x00, 0xEF, CmdAccept,         // extended code EFh
    3, 0x00, 0xEE, CmdEscape,         // extended code EEh
    3, 0x00, 0xED, CmdHelp,           // extended code EDh
    0,                                // end of the table
    // Room for entries added in place: the rest of the array is zero.
};

namespace {

struct EntryWalk {
  std::size_t entries = 0;
  std::size_t terminator = 0;  // offset of the zero length byte
};

constexpr EntryWalk WalkEntries(const std::array<uint8_t, KeyTableStorageSize>& storage) {
  EntryWalk walk;
  std::size_t i = KeyTableIdLength;
  while (i < storage.size() && storage[i] != 0) {
    i += storage[i] + 1u;
    ++walk.entries;
  }
  walk.terminator = i;
  return walk;
}

// The entries fill exactly their room, so the terminator and the spare bytes follow them.
static_assert(KeyTableStorage[0] == KeyTableIdLength - 1);
static_assert(WalkEntries(KeyTableStorage).entries == 33);
static_assert(WalkEntries(KeyTableStorage).terminator == KeyTableIdLength + KeyTableEntriesLength);
static_assert(KeyTableStorageSize == 168);

}  // namespace

const uint8_t* const KeyTable = KeyTableStorage.data() + KeyTableIdLength;

}  // namespace dovoze
