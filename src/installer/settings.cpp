/*
 * Turns the block's stored bytes into the text a question starts with, and an accepted answer back
 * into bytes. The store functions take their letter unchecked, so it has to be settled before the
 * call.
 */
#include "installer/settings.h"

#include "editor/field_text.h"
#include "editor/upper_case.h"

namespace dovoze {

ShortString TouchDefault(const ConfigurationBlock& block) {
  ShortString shown;
  for (const TouchChoice& choice : kTouchChoices) {
    // No break on a match: with TouchCurrent and TouchLow both set, "C" is replaced by "L".
    if (block.*choice.flag == 0) continue;
    shown = ShortString();
    shown.Append(choice.letter);
  }
  return shown;
}

void StoreTouch(ConfigurationBlock& block, uint8_t letter) {
  // Writes all three flags, so a flag left over from before cannot outlive the new choice.
  for (const TouchChoice& choice : kTouchChoices) block.*choice.flag = choice.letter == letter ? 1 : 0;
}

ShortString FlagDefault(const ConfigurationBlock& block, Flag flag) { return block.*flag != 0 ? "Y" : "N"; }

void StoreFlag(ConfigurationBlock& block, Flag flag, uint8_t letter) { block.*flag = letter == 'Y' ? 1 : 0; }

ShortString TypedText(const ShortString& typed) {
  ShortString field;
  for (std::size_t i = 0; i < typed.size(); ++i) field.Append(UpperCase437(typed[i]));
  return TrimSpaces(field);
}

// Case-sensitive, as the dialogue compares: the whole answer against each accepted letter.
std::optional<uint8_t> AcceptedLetter(const ShortString& text, std::string_view accepted) {
  // The size test comes first, so empty text never reaches text[0].
  if (text.size() != 1 || accepted.find(static_cast<char>(text[0])) == std::string_view::npos) return std::nullopt;
  return text[0];
}

std::optional<uint16_t> AcceptedCycles(const ShortString& text) {
  std::optional<int32_t> value = AcceptedNumber(text, kLowestCycles, kHighestCycles);
  if (!value) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

std::optional<uint16_t> CyclesDefault(const ConfigurationBlock& block) {
  // A stored 300 stays "300" and is refused; 1000 is cut to "100" and accepted.
  return AcceptedCycles(DecimalText(block.ErrorCyclesValue()).Left(kCyclesLength));
}

}  // namespace dovoze
