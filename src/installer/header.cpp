// The framed header on rows 1 to 4.
#include <array>
#include <string_view>

#include "installer/installer.h"

namespace dovoze {

namespace {

// Row comes before column here and in WriteAt, the reverse of MoveCursor.
struct HeaderText {
  uint8_t row;
  uint8_t column;
  uint8_t attr;
  std::string_view text;
};

constexpr uint8_t kCyan = 3;
constexpr uint8_t kLightCyan = 11;
constexpr std::string_view kRisingShade = "\xB0\xB0\xB0\xB1\xB1\xB1\xB2\xB2\xB2";
constexpr std::string_view kFallingShade = "\xB2\xB2\xB2\xB1\xB1\xB1\xB0\xB0\xB0";

// Drawn in this order, after the frame.
constexpr std::array<HeaderText, 6> kHeaderTexts = {{
    {2, 2, kCyan, kRisingShade},
    {3, 2, kCyan, kRisingShade},
    {2, 12, kLightCyan, "DOVOZE  V 8.01  Orvel Datestamp  Installation program     "},
    {3, 12, kCyan, "Configures VOV.EXE 8.01 in place, keeps its size and time."},
    {2, 71, kCyan, kFallingShade},
    {3, 71, kCyan, kFallingShade},
}};
// From column 12, 58 characters end at column 69, one blank short of the falling shade, which
// fills columns 71 to 79 inside the frame. The first text is padded with blanks to reach that
// width.
static_assert(kHeaderTexts[2].text.size() == 58 && kHeaderTexts[3].text.size() == 58);

}  // namespace

// The frame goes first, so that the texts on rows 2 and 3 are written into its inside.
void Installer::DrawHeader() {
  screen_.DrawFrame(1, 1, 80, 4, kCyan, kCyan, "");
  for (const HeaderText& text : kHeaderTexts) screen_.WriteAt(text.text, text.row, text.column, text.attr);
}

}  // namespace dovoze
