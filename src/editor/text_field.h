#pragma once
// String helper of the text field.
#include "common/short_string.h"

namespace dovoze {

// Without its leading and then its trailing spaces (20h only); spaces alone become empty.
ShortString TrimSpaces(const ShortString& text);

}  // namespace dovoze
