/*
 * Turns the argument list into an Options in one pass from left to right. ParseOptions builds a
 * Parser around the caller's objects, and Run hands each option to a Take method that consumes the
 * words after it through the shared position next_. The first failure stores its message through
 * Fail and ends the pass, so the options may then be partly filled and must not be used. Rules
 * that involve several options are checked after the last argument, which lets them come in any
 * order.
 */
#include "options.h"

#include <charconv>
#include <cstdint>

namespace dovoze::sample {
namespace {

// Accepts decimal or 0x-prefixed hexadecimal, so "600" and "0x258" give the same value. A bare
// "0x", a sign, trailing characters such as "12k" and numbers above 32 bits are refused.
bool ParseNumber(const std::string& text, uint32_t& value) {
  int base = 10;
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  if (digits.empty()) return false;
  auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  return status == std::errc() && end == digits.data() + digits.size();
}

bool ParseHexByte(const std::string& text, uint8_t& value) {
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
  // At most two digits means the value can't exceed 0xFF, so "5" and "0x1F" pass and "100"
  // doesn't.
  if (digits.empty() || digits.size() > 2) return false;
  auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  return status == std::errc() && end == digits.data() + digits.size();
}

// Walks the arguments; each option takes what follows it.
class Parser {
 public:
  Parser(const std::vector<std::string>& args, Options& options, std::string& error)
      : args_(args), options_(options), error_(error) {}

  bool Run() {
    bool have_offset = false;
    while (next_ < args_.size()) {
      const std::string& arg = args_[next_++];
      bool ok = true;
      if (arg == "--show") {
        options_.show = true;
        ok = TakePath();
      } else if (arg == "--size") {
        ok = TakeNumber(arg, options_.layout.size);
      } else if (arg == "--offset") {
        uint32_t at = 0;
        ok = TakeNumber(arg, at);
        options_.layout.block_offset = at;
        have_offset = true;
      } else if (arg == "--no-marker") {
        options_.layout.with_block = false;
      } else if (arg == "--values") {
        ok = TakeValues();
      } else if (arg == "--marker-at") {
        ok = TakeMarkerOffsets();
      } else if (arg == "--stamp") {
        // emplace() makes an empty string for TakeText to fill, and a repeated --stamp replaces
        // the earlier one. The text is not checked as a date here.
        ok = TakeText(arg, options_.stamp.emplace());
      } else if (arg.starts_with("--")) {
        return Fail("unknown option " + arg);
      } else {
        // A plain argument is the path itself, so the position steps back for TakePath to read it
        // again. An argument with a single dash, such as "-x", also lands here.
        next_--;
        ok = TakePath();
      }
      if (!ok) return false;
    }
    if (options_.path.empty()) return Fail("no file named");
    if (have_offset && !options_.layout.with_block) return Fail("--offset and --no-marker together");
    return true;
  }

 private:
  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }

  // Takes the next word whatever it looks like: after --stamp, even "--size" becomes the value.
  bool TakeText(const std::string& option, std::string& text) {
    if (next_ >= args_.size()) return Fail(option + " needs a value");
    text = args_[next_++];
    return true;
  }

  bool TakePath() {
    // Both forms of naming a file share this slot, so "OUT --show FILE" is refused as two files.
    if (!options_.path.empty()) return Fail("more than one file named");
    return TakeText("--show", options_.path);
  }

  bool TakeNumber(const std::string& option, uint32_t& value) {
    std::string text;
    if (!TakeText(option, text)) return false;
    if (!ParseNumber(text, value)) return Fail(option + ": not a number: " + text);
    return true;
  }

  bool TakeValues() {
    for (uint8_t& value : options_.layout.values) {
      std::string text;
      // Running out of words part way replaces TakeText's general message with one that gives the
      // required count.
      if (!TakeText("--values", text)) return Fail("--values needs eight bytes");
      if (!ParseHexByte(text, value)) return Fail("--values: not a hexadecimal byte: " + text);
    }
    return true;
  }

  // One offset at least, and every further argument that is a number.
  bool TakeMarkerOffsets() {
    uint32_t at = 0;
    if (!TakeNumber("--marker-at", at)) return false;
    options_.layout.extra_offsets.push_back(at);
    // The first word that isn't a number stays unread for Run: "--marker-at 600 700 out.exe" adds
    // two offsets and leaves out.exe as the path. A file whose name is itself a number would be
    // taken as an offset here.
    while (next_ < args_.size() && ParseNumber(args_[next_], at)) {
      options_.layout.extra_offsets.push_back(at);
      next_++;
    }
    return true;
  }

  const std::vector<std::string>& args_;
  Options& options_;
  std::string& error_;
  std::size_t next_ = 0;
};

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  return Parser(args, options, error).Run();
}

}  // namespace dovoze::sample
