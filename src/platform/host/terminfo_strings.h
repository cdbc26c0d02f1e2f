#pragma once
// The string capabilities of a compiled terminfo entry, read from its bytes: the standard ones
// by their place in the database's order, the extended ones (Se, Cs...) by their names. An
// entry cut short or malformed yields none, and so does a capability whose bytes it lacks.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dovoze::host {

// Places among the standard string capabilities.
inline constexpr std::size_t kKeypadLocal = 88;     // rmkx: the keys back in their normal mode
inline constexpr std::size_t kKeypadTransmit = 89;  // smkx: the mode the entry's key strings describe

class TerminfoStrings {
 public:
  static std::optional<TerminfoStrings> Parse(std::string entry);

  // Absent and cancelled capabilities are none.
  std::optional<std::string> Standard(std::size_t index) const;
  std::optional<std::string> Extended(std::string_view name) const;

 private:
  // Where a table of 16-bit offsets lies in the entry, and the strings they point into.
  struct Table {
    std::size_t offsets = 0;
    std::size_t count = 0;
    std::size_t strings = 0;
    std::size_t size = 0;
  };
  explicit TerminfoStrings(std::string entry) : entry_(std::move(entry)) {}
  bool ReadExtended(std::size_t at, std::size_t number_size);
  std::optional<std::string> At(const Table& table, std::size_t index) const;

  std::string entry_;
  Table standard_;
  Table extended_;  // the extended strings' values
  Table names_;     // the names of every extended capability, booleans and numbers first
  std::size_t names_before_strings_ = 0;
};

}  // namespace dovoze::host
