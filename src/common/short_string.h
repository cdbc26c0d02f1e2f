#pragma once
// A short string: at most 255 bytes of code page 437, cut at capacity by construction.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dovoze {

class ShortString {
 public:
  static constexpr std::size_t kCapacity = 255;

  constexpr ShortString() = default;
  constexpr ShortString(std::string_view text) { Assign(text); }  // NOLINT: implicit by design
  constexpr ShortString(const char* text) : ShortString(std::string_view(text)) {}

  constexpr void Assign(std::string_view text) {
    length_ = static_cast<uint8_t>(std::min(text.size(), kCapacity));
    for (std::size_t i = 0; i < length_; ++i) bytes_[i] = static_cast<uint8_t>(text[i]);
  }

  constexpr std::size_t size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  constexpr uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  const uint8_t* data() const { return bytes_.data(); }
  uint8_t* data() { return bytes_.data(); }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), length_}; }
  std::string str() const { return std::string(view()); }

  // Appends, dropping whatever does not fit.
  constexpr ShortString& Append(std::string_view text) {
    std::size_t room = kCapacity - length_;
    std::size_t n = std::min(room, text.size());
    for (std::size_t i = 0; i < n; ++i) bytes_[length_ + i] = static_cast<uint8_t>(text[i]);
    length_ = static_cast<uint8_t>(length_ + n);
    return *this;
  }
  ShortString& Append(const ShortString& other) { return Append(other.view()); }
  ShortString& Append(uint8_t ch) {
    char c = static_cast<char>(ch);
    return Append(std::string_view(&c, 1));
  }

  // The first n bytes (all of them when n is larger).
  ShortString Left(std::size_t n) const { return ShortString(view().substr(0, std::min(n, size()))); }
  void Truncate(std::size_t n) { length_ = static_cast<uint8_t>(std::min<std::size_t>(n, length_)); }
  // Inserts at index i (0-based), dropping what runs past capacity.
  void Insert(std::size_t i, uint8_t ch) {
    std::string s = str();
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(std::min(i, s.size())), static_cast<char>(ch));
    Assign(s);
  }
  // Erases n bytes from index i (0-based).
  void Erase(std::size_t i, std::size_t n) {
    std::string s = str();
    if (i < s.size()) s.erase(i, n);
    Assign(s);
  }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.view() == b.view(); }
  friend ShortString operator+(ShortString a, const ShortString& b) { return a.Append(b); }

 private:
  uint8_t length_ = 0;
  std::array<uint8_t, kCapacity> bytes_{};
};

}  // namespace dovoze
