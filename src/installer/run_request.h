#pragma once
// What one run is asked to do, as the command line says it: the dialogue (the run with no
// arguments), a look at the stored settings, or settings patched without a dialogue; on the
// file found by the search or on one named.
#include <array>
#include <cstdint>
#include <optional>

#include "common/short_string.h"

namespace dovoze {

enum class RunMode : uint8_t { Dialogue, Show, Set };

// The answers given for --set; a setting left out keeps what Enter keeps in the dialogue.
struct GivenSettings {
  std::optional<uint8_t> touch;                 // 'H', 'L' or 'C'
  std::array<std::optional<uint8_t>, 3> flags;  // 'Y' or 'N', in the order of kFlagSettings
  std::optional<uint16_t> cycles;               // 0 to 255
};

struct RunRequest {
  RunMode mode = RunMode::Dialogue;
  std::optional<ShortString> file;  // none: the search finds VOV.EXE
  GivenSettings settings;
  bool backup = false;  // VOV.EXE.orig beside the file before its first byte is written
};

// Whether the run talks to a person on a screen; the others need no terminal.
inline bool Interactive(const RunRequest& request) { return request.mode == RunMode::Dialogue; }

}  // namespace dovoze
