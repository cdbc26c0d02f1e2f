#include "platform/host/key_decoder.h"

#include <string_view>

#include "platform/cp437.h"
#include "platform/host/terminal_sequences.h"
#include "platform/key_match.h"
#include "platform/pc_keys.h"

namespace dovoze::host {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint16_t kEscKey = platform::KeyCode("Esc");

using platform::MatchResult;
using enum platform::MatchResult;

struct Match {
  MatchResult result;
  std::size_t length = 0;            // bytes taken on a full match
  std::optional<uint16_t> key = {};  // none: swallowed without a key
};

Match Full(std::size_t length, std::optional<uint16_t> key = std::nullopt) {
  return {FullMatch, length, key};
}

bool IsParameter(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediate(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// A sequence that no table row knows, taken by the shape of control sequences so that it is
// swallowed whole: ESC [ parameters, intermediates, final; ESC [ [ and one byte (the Linux
// console's function keys); ESC O parameters and a final. A byte that breaks the shape ends
// the unknown sequence before it.
Match UnknownSequence(std::string_view held) {
  std::size_t i = 2;
  if (held[1] == '[' && held.size() > 2 && held[2] == '[') {
    return held.size() > 3 ? Full(4) : Match{PartialMatch};
  }
  while (i < held.size() && IsParameter(static_cast<uint8_t>(held[i]))) ++i;
  if (held[1] == '[') {
    while (i < held.size() && IsIntermediate(static_cast<uint8_t>(held[i]))) ++i;
  }
  if (i == held.size()) return {PartialMatch};
  if (IsFinal(static_cast<uint8_t>(held[i]))) return Full(i + 1);
  return Full(i);
}

Match EscapeSequence(std::string_view held) {
  if (held.size() == 1) return {PartialMatch};
  bool prefix = false;
  for (const TerminalSequence& sequence : TerminalSequences()) {
    if (sequence.bytes == held) return Full(held.size(), sequence.key);
    if (sequence.bytes.starts_with(held)) prefix = true;
  }
  if (prefix) return {PartialMatch};
  if (held[1] == '[' || held[1] == 'O') return UnknownSequence(held);
  return {NoMatch};  // ESC then something else: the Esc key, and the rest on its own
}

std::size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A UTF-8 character: its code page 437 code with no scan code, as when typed on the keypad
// with Alt; one that code page 437 lacks gives no key.
Match Utf8Character(std::string_view held) {
  auto lead = static_cast<uint8_t>(held[0]);
  std::size_t length = Utf8Length(lead);
  if (length == 0) return Full(1);
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i == held.size()) return {PartialMatch};
    auto next = static_cast<uint8_t>(held[i]);
    if ((next & 0xC0) != 0x80) return Full(i);
    c = c << 6 | (next & 0x3F);
  }
  if (c < 0x80) return Full(length);
  std::optional<uint8_t> code = platform::UnicodeToCp437(c);
  if (!code) return Full(length);
  return Full(length, *code);
}

Match MatchHeld(std::string_view held) {
  auto first = static_cast<uint8_t>(held[0]);
  if (first == kEsc) return EscapeSequence(held);
  if (first < 0x80) return Full(1, KeyOfByte(first));
  return Utf8Character(held);
}

}  // namespace

void KeyDecoder::Add(uint8_t byte) {
  if (dropping_) {
    if (IsParameter(byte) || IsIntermediate(byte)) return;
    dropping_ = false;
    if (IsFinal(byte)) return;
  }
  held_ += static_cast<char>(byte);
  Settle();
}

void KeyDecoder::Timeout(int quiet_ms) {
  if (quiet_ms < kSettleMs) return;
  dropping_ = false;
  if (held_.empty()) return;
  if (held_.size() == 1 && static_cast<uint8_t>(held_[0]) == kEsc) Emit(kEscKey);
  held_.clear();
}

void KeyDecoder::Clear() {
  held_.clear();
  dropping_ = false;
}

void KeyDecoder::Settle() {
  while (!held_.empty()) {
    Match match = MatchHeld(held_);
    switch (match.result) {
      case PartialMatch:
        if (held_.size() >= kMaxHeld) {
          held_.clear();
          dropping_ = true;
        }
        return;
      case NoMatch:
        Emit(kEscKey);
        held_.erase(0, 1);
        break;
      case FullMatch:
        Emit(match.key);
        held_.erase(0, match.length);
        break;
    }
  }
}

void KeyDecoder::Emit(std::optional<uint16_t> key) {
  if (key) sink_(*key);
}

}  // namespace dovoze::host
