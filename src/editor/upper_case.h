#pragma once
// Upper case in code page 437.
#include <cstdint>

namespace dovoze {

// a..z become A..Z; the accented small letters become their capitals, or the plain capital
// letter where the code page has none; every other code is unchanged.
uint8_t UpperCase437(uint8_t ch);

}  // namespace dovoze
