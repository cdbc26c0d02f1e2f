/*
 * Collects keystrokes until they name a command. ReadCommand adds each key to a byte sequence and
 * asks MatchKeys about the whole of it; a partial match reads another key, anything else ends the
 * call.
 */
#include "editor/read_command.h"

#include <algorithm>
#include <array>

#include "editor/key_table.h"

namespace dovoze {

MatchResult MatchKeys(const uint8_t* table, const uint8_t* typed, uint16_t count, uint8_t& command) {
  command = CmdNone;
  for (const uint8_t* entry = table; entry[0] != 0; entry += entry[0] + 1) {
    uint16_t keys = static_cast<uint16_t>(entry[0] - 1);
    const uint8_t* key_bytes = entry + 1;
    uint16_t compared = std::min(count, keys);
    if (!std::equal(typed, typed + compared, key_bytes)) continue;
    if (keys != count) return PartialMatch;
    // The length byte counts the command too, so it is also the command's offset: in 2, 0x1B,
    // CmdEscape it points at CmdEscape.
    command = entry[entry[0]];
    return FullMatch;
  }
  return NoMatch;
}

uint8_t ReadCommand(const uint8_t* table, const KeyReaderRoutine& reader, uint16_t& key,
                    uint8_t control_follow_keys) {
  std::array<uint8_t, MaxTypedLength> typed{};
  uint16_t count = 0;
  for (;;) {
    key = reader();
    uint8_t ch = static_cast<uint8_t>(key & 0xFF);
    uint8_t scan = static_cast<uint8_t>(key >> 8);
    // A table whose entries are prefixes of longer ones could grow a sequence past its room:
    // such a sequence is abandoned like any other mismatch.
    uint16_t needed = ch == 0 ? 2 : 1;
    if (count + needed > MaxTypedLength) return CmdNone;
    if (ch == 0) {
      typed[count++] = 0;
      typed[count++] = scan;
    } else {
      // After Ctrl+Q a plain d becomes 0x04, so the sequence matches the entry 0x11, 0x04.
      if (count != 0 && control_follow_keys == 1) ch = ControlOf(ch);
      typed[count++] = ch;
    }
    uint8_t command = CmdNone;
    switch (MatchKeys(table, typed.data(), count, command)) {
      case FullMatch:
        return command;
      case NoMatch:
        // One byte that is no control character counts as text; a failed longer sequence is
        // dropped whole.
        return count == 1 && typed[0] >= 0x20 && typed[0] != 0x7F ? CmdChar : CmdNone;
      case PartialMatch:
        break;
    }
  }
}

uint8_t ControlOf(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 0x20);
  if (ch >= 0x41 && ch <= 0x5F) return static_cast<uint8_t>(ch - 0x40);
  return ch;
}

}  // namespace dovoze
