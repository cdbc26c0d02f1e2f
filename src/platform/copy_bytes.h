#pragma once
// The copy through which the read-ahead hands a DOS read its bytes: every byte of the marker
// search passes here once.
#include <cstddef>
#include <cstdint>

namespace dovoze::platform {

// Copies count bytes from `from` to `to`; the two must not overlap.
void CopyBytes(uint8_t* to, const uint8_t* from, std::size_t count);

// The same, from the last byte towards the first.
void CopyBytesDescending(uint8_t* to, const uint8_t* from, std::size_t count);

}  // namespace dovoze::platform
