#pragma once
// The command keys: command numbers and the table that maps key sequences to them.
#include <array>
#include <cstddef>
#include <cstdint>

namespace dovoze {

// ---- Command numbers ----
inline constexpr uint8_t CmdNone = 0;
inline constexpr uint8_t CmdChar = 1;
inline constexpr uint8_t CmdLiteral = 2;
inline constexpr uint8_t CmdAccept = 3;
inline constexpr uint8_t CmdEscape = 4;
inline constexpr uint8_t CmdRestore = 5;
inline constexpr uint8_t CmdHome = 6;
inline constexpr uint8_t CmdEnd = 7;
inline constexpr uint8_t CmdLeft = 8;
inline constexpr uint8_t CmdRight = 9;
inline constexpr uint8_t CmdWordLeft = 10;
inline constexpr uint8_t CmdWordRight = 11;
inline constexpr uint8_t CmdBackspace = 12;
inline constexpr uint8_t CmdDelete = 13;
inline constexpr uint8_t CmdDeleteToEnd = 14;
inline constexpr uint8_t CmdDeleteToStart = 15;
inline constexpr uint8_t CmdDeleteLine = 16;
inline constexpr uint8_t CmdDeleteWord = 17;
inline constexpr uint8_t CmdToggleInsert = 18;
inline constexpr uint8_t CmdHelp = 19;

// Commands that end a field as CmdAccept does.
struct CommandRange {
  uint8_t first;
  uint8_t last;
  constexpr bool Contains(uint8_t command) const { return command >= first && command <= last; }
};
inline constexpr CommandRange ExitCommands{20, 29};

// ---- The stored table ----
// In the program's data: the identification string (a length byte and its 16 characters),
// directly followed by the entries (length N, N-1 key bytes, command byte), the terminating
// zero and 32 zero bytes. Kept with external linkage so that it stays in the executable, where
// it can be found by its identification string and patched.
inline constexpr std::size_t KeyTableIdLength = 17;
inline constexpr std::size_t KeyTableEntriesLength = 118;
inline constexpr std::size_t KeyTableSpareLength = 32;
inline constexpr std::size_t KeyTableStorageSize =
    KeyTableIdLength + KeyTableEntriesLength + 1 + KeyTableSpareLength;
extern const std::array<uint8_t, KeyTableStorageSize> KeyTableStorage;

// The first entry of the stored table.
extern const uint8_t* const KeyTable;

}  // namespace dovoze
