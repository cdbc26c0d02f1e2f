#pragma once
// The answer of a matcher that is fed a sequence (of keys, or of a terminal's bytes) and holds
// it against a table: no entry agrees, the sequence is the start of an entry (more must come),
// or it is an entry whole.
#include <cstdint>

namespace dovoze::platform {

enum MatchResult : uint8_t { NoMatch = 0, PartialMatch = 1, FullMatch = 2 };

}  // namespace dovoze::platform
