/*
 * Locates the string tables of a compiled terminfo entry and looks capabilities up in them. Parse
 * keeps the bytes and places the standard tables from the header's sizes, then has ReadExtended
 * place the extended values and names. Both store positions only; Standard and Extended copy a
 * string out through At on each call. At reads offsets without checking them against the entry's
 * end, so it relies on the size tests made during parsing.
 */
#include "platform/host/terminfo_strings.h"

#include <algorithm>
#include <cstdint>

namespace dovoze::host {
namespace {

// The header: the magic (16- or 32-bit numbers), then the sizes of the names, the booleans,
// the numbers, the string offsets and the string table. The extended part, when there is one,
// starts at an even place after the table with five counts of its own.
constexpr uint16_t kLegacyMagic = 0432;
constexpr uint16_t kWideMagic = 01036;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kExtendedHeaderSize = 10;

// Signed, so that FFh FFh reads as -1 and FEh FFh as -2: negative offsets mark capabilities
// without a value. The caller must make sure that at + 1 lies inside the bytes.
int Word(std::string_view bytes, std::size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

std::size_t Even(std::size_t at) { return at + (at & 1); }

}  // namespace

std::optional<TerminfoStrings> TerminfoStrings::Parse(std::string entry) {
  if (entry.size() < kHeaderSize) return std::nullopt;
  const int magic = Word(entry, 0);
  if (magic != kLegacyMagic && magic != kWideMagic) return std::nullopt;
  int sizes[5];
  for (int i = 0; i < 5; ++i) {
    sizes[i] = Word(entry, 2 + 2 * i);
    if (sizes[i] < 0) return std::nullopt;
  }
  const auto [names, booleans, numbers, strings, table] = sizes;
  const std::size_t number_size = magic == kWideMagic ? 4 : 2;
  // The bytes move here, so everything below must read parsed.entry_, not entry.
  TerminfoStrings parsed(std::move(entry));
  // With 5 bytes of names and no booleans, 12 + 5 = 17 is rounded up to 18, where the numbers
  // start.
  std::size_t at = Even(kHeaderSize + names + booleans) + numbers * number_size;
  parsed.standard_ = {at, static_cast<std::size_t>(strings), at + 2 * strings, static_cast<std::size_t>(table)};
  at = parsed.standard_.strings + table;
  if (at > parsed.entry_.size()) return std::nullopt;
  // Too few bytes left for an extended header just means no extended part; a malformed one rejects
  // the whole entry, standard strings included.
  if (Even(at) + kExtendedHeaderSize <= parsed.entry_.size() && !parsed.ReadExtended(Even(at), number_size)) {
    return std::nullopt;
  }
  return parsed;
}

// The extended table holds the string values, then the names, whose offsets count from the
// end of the last value.
bool TerminfoStrings::ReadExtended(std::size_t at, std::size_t number_size) {
  int counts[5];
  for (int i = 0; i < 5; ++i) {
    counts[i] = Word(entry_, at + 2 * i);
    if (counts[i] < 0) return false;
  }
  const auto [booleans, numbers, strings, items, size] = counts;
  const std::size_t names = static_cast<std::size_t>(booleans + numbers + strings);
  if (static_cast<std::size_t>(items) < names) return false;
  at = Even(at + kExtendedHeaderSize + booleans) + numbers * number_size;
  const std::size_t table = at + 2 * (strings + names);
  if (table + size > entry_.size()) return false;
  extended_ = {at, static_cast<std::size_t>(strings), table, static_cast<std::size_t>(size)};
  std::size_t values_end = 0;
  for (std::size_t i = 0; i < extended_.count; ++i) {
    if (std::optional<std::string> value = At(extended_, i)) {
      // The furthest end counts, since values may share bytes or lie out of order: "ab" at 0 and
      // "c" at 3 end at 3 and 5, so the names start at 5.
      values_end = std::max(values_end, static_cast<std::size_t>(Word(entry_, at + 2 * i)) + value->size() + 1);
    }
  }
  names_ = {at + 2 * strings, names, table + values_end, size - std::min<std::size_t>(values_end, size)};
  names_before_strings_ = static_cast<std::size_t>(booleans + numbers);
  return true;
}

std::optional<std::string> TerminfoStrings::At(const Table& table, std::size_t index) const {
  if (index >= table.count) return std::nullopt;
  const int offset = Word(entry_, table.offsets + 2 * index);
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size) return std::nullopt;
  std::string_view rest = std::string_view(entry_).substr(table.strings + offset, table.size - offset);
  const std::size_t end = rest.find('\0');
  // The terminator must lie within the table, or the string would run into whatever follows.
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, end));
}

std::optional<std::string> TerminfoStrings::Standard(std::size_t index) const { return At(standard_, index); }

std::optional<std::string> TerminfoStrings::Extended(std::string_view name) const {
  for (std::size_t i = 0; i < extended_.count; ++i) {
    // With 2 booleans and 1 number, the name of string 0 is name 3.
    if (At(names_, names_before_strings_ + i) == name) return At(extended_, i);
  }
  return std::nullopt;
}

}  // namespace dovoze::host
