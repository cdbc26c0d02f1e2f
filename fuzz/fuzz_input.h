#pragma once
// A fuzz input read from the front, so that seeds can be written by hand: every read past the
// end gives 0, so every input is a valid one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dovoze::fuzz {

inline bool Bit(uint32_t bits, int n) { return (bits >> n & 1) != 0; }

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::size_t left() const { return size_ - std::min(at_, size_); }

  uint8_t Byte() { return empty() ? 0 : data_[at_++]; }
  uint16_t Word() {  // low byte first
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  uint32_t Long() {
    const uint32_t low = Word();
    return low | static_cast<uint32_t>(Word()) << 16;
  }
  // Up to n bytes, fewer at the end of the input.
  std::string Text(std::size_t n) {
    n = std::min(n, left());
    std::string text(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return text;
  }
  std::span<const uint8_t> Rest() {
    std::span<const uint8_t> rest(data_ + std::min(at_, size_), left());
    at_ = size_;
    return rest;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace dovoze::fuzz
