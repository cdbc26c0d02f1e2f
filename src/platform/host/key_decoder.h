#pragma once
// Turns what a terminal sends into PC key codes. A pure object: it is fed bytes and told how
// long the terminal has been quiet; it owns no file descriptor and reads no clock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dovoze::host {

class KeyDecoder {
 public:
  // Where each key goes as soon as it is decoded.
  using KeySink = std::function<void(uint16_t)>;
  explicit KeyDecoder(KeySink sink) : sink_(std::move(sink)) {}

  // How long a held ESC (or a sequence begun) waits for the rest before it is settled.
  static constexpr int kSettleMs = 50;
  // Longer than any real key's sequence: a sequence this long is unknown, and the rest of it
  // is dropped as it comes.
  static constexpr std::size_t kMaxHeld = 32;

  void Add(uint8_t byte);
  // The terminal has sent nothing for quiet_ms since the last byte: at kSettleMs a lone ESC
  // becomes the Esc key, and anything else held is dropped.
  void Timeout(int quiet_ms);
  // True while bytes are held that only more bytes or a timeout can settle.
  bool Holding() const { return !held_.empty(); }
  // Drops the bytes held.
  void Clear();

 private:
  void Settle();
  void Emit(std::optional<uint16_t> key);

  std::string held_;
  bool dropping_ = false;  // inside an overlong sequence, until its final byte
  KeySink sink_;
};

}  // namespace dovoze::host
