#pragma once
// Turning keystrokes into editing commands through a key table.
#include <cstdint>
#include <functional>

#include "platform/key_match.h"

namespace dovoze {

// Waits for one keystroke and returns its key code (character low, scan code high; 0 is
// Ctrl-Break).
using KeyReaderRoutine = std::function<uint16_t()>;

using platform::MatchResult;
using enum platform::MatchResult;

// The longest typed sequence that ReadCommand collects.
inline constexpr uint16_t MaxTypedLength = 6;

// Matches the typed bytes against the table's entries in order; the first entry that agrees
// over the shorter length decides. command is the entry's command on FullMatch, else 0.
MatchResult MatchKeys(const uint8_t* table, const uint8_t* typed, uint16_t count, uint8_t& command);

// Reads keys through reader until the table yields a command, a mismatch or a plain
// character. key holds the last key code read. control_follow_keys is the editor's
// ControlFollowKeys setting.
uint8_t ReadCommand(const uint8_t* table, const KeyReaderRoutine& reader, uint16_t& key,
                    uint8_t control_follow_keys);

// Letters and the codes 40h..5Fh as their control characters; everything else unchanged.
uint8_t ControlOf(uint8_t ch);

}  // namespace dovoze
