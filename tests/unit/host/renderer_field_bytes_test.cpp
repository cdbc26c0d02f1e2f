// The bytes of one keystroke's frame in a one-character field, where the count is the point:
// a move one column back is a backspace, the cheapest way there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/renderer.h"

namespace dovoze::host {
namespace {

using platform::Cell;

constexpr int kRow = 5;
constexpr int kField = 49;  // from 0
constexpr uint8_t kFieldAttr = 0x0F;

struct Step {
  const char* what;
  uint8_t ch;  // the field's character after the key
  int cursor;
  const char* bytes;
};

std::string FrameOf(Renderer& renderer, std::vector<Cell>& buffer, uint8_t ch, int cursor) {
  buffer[kRow * 80 + kField] = {ch, kFieldAttr};
  buffer[kRow * 80 + kField + 1] = {' ', kFieldAttr};
  std::string out;
  renderer.Frame({buffer.data(), 25, 80, kRow, cursor, CursorStyle::Underline}, out);
  return out;
}

// The keys of a session in the field, one after the other, from the default "C".
TEST(RendererFieldBytes, OneColumnBackIsABackspace) {
  const Step steps[] = {
      {"a letter over the C, the cursor after it", 'H', kField + 1, "H"},
      {"Left onto the letter", 'H', kField, "\b"},
      {"Del under the cursor", ' ', kField, " \b"},
      {"a letter into the empty field", 'L', kField + 1, "L"},
      {"Backspace", ' ', kField, "\b \b"},
      {"the first text back", 'C', kField, "C\b"},
  };
  std::vector<Cell> buffer(25 * 80, Cell{' ', 0x07});
  Renderer renderer({}, 25, 80);
  ASSERT_FALSE(FrameOf(renderer, buffer, 'C', kField).empty());
  for (const Step& step : steps) {
    EXPECT_EQ(FrameOf(renderer, buffer, step.ch, step.cursor), step.bytes) << step.what;
  }
}

}  // namespace
}  // namespace dovoze::host
