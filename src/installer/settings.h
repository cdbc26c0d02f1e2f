#pragma once
// The five settings of the configuration block as the dialogue takes them: their names on the
// command line, the letters each accepts, what Enter keeps and how an answer is stored. The
// dialogue, --set and --show share these rules, so that a script gets what a person would.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/short_string.h"
#include "installer/configuration_block.h"

namespace dovoze {

using Flag = uint8_t ConfigurationBlock::*;

inline constexpr std::string_view kTouchName = "touch";
inline constexpr std::string_view kTouchLetters = "HLC";
inline constexpr std::string_view kFlagLetters = "YN";

struct TouchChoice {
  uint8_t letter;
  Flag flag;
  std::string_view word;  // as --show says it
};
// In the order their defaults are tested: a later set flag wins.
inline constexpr std::array<TouchChoice, 3> kTouchChoices = {{
    {'C', &ConfigurationBlock::TouchCurrent, "current"},
    {'H', &ConfigurationBlock::TouchHigh, "high"},
    {'L', &ConfigurationBlock::TouchLow, "low"},
}};

struct FlagSetting {
  std::string_view name;
  Flag flag;
};
// In the order of their questions.
inline constexpr std::array<FlagSetting, 3> kFlagSettings = {{
    {"ignore-time", &ConfigurationBlock::IgnoreTime},
    {"accept-high-dates", &ConfigurationBlock::AcceptHighDates},
    {"process-sfx", &ConfigurationBlock::ProcessSfx},
}};

inline constexpr std::string_view kCyclesName = "error-cycles";
inline constexpr uint16_t kLowestCycles = 0;
inline constexpr uint16_t kHighestCycles = 255;
inline constexpr uint8_t kCyclesLength = 3;  // the number field's characters

// What the touch field starts with: the letter of the winning flag, empty when none is set.
ShortString TouchDefault(const ConfigurationBlock& block);
void StoreTouch(ConfigurationBlock& block, uint8_t letter);

// "Y" when the flag is set (any value but 0), else "N".
ShortString FlagDefault(const ConfigurationBlock& block, Flag flag);
void StoreFlag(ConfigurationBlock& block, Flag flag, uint8_t letter);

// What a field of the dialogue holds when these characters are typed into it and Enter is
// pressed: letters in upper case, blanks trimmed.
ShortString TypedText(const ShortString& typed);

// The letter a one-letter question takes from the text its field left; none when the question
// would be asked again.
std::optional<uint8_t> AcceptedLetter(const ShortString& text, std::string_view accepted);

// What the error-cycles field takes from the text it left; none when it refuses it.
std::optional<uint16_t> AcceptedCycles(const ShortString& text);
// What Enter keeps of the stored value: its decimal text, cut to the field.
std::optional<uint16_t> CyclesDefault(const ConfigurationBlock& block);

}  // namespace dovoze
