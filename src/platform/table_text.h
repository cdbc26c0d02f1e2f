#pragma once
// Short text kept in a constant table's own bytes. A table of string_views is a table of
// pointers, which a position-independent program relocates at every start: a page copied and
// written before anything runs.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dovoze::platform {

template <std::size_t Most>
struct TableText {
  // From a literal that fits, checked where the table is made.
  template <std::size_t N>
  consteval TableText(const char (&literal)[N]) : size(N - 1) {
    static_assert(N - 1 <= Most, "the text does not fit the table's room");
    for (std::size_t i = 0; i + 1 < N; ++i) text[i] = literal[i];
  }
  constexpr operator std::string_view() const { return {text, size}; }

  char text[Most] = {};
  uint8_t size;
};

}  // namespace dovoze::platform
