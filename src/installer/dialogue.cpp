// The five questions that set the configuration block, each asked until it gets an answer.
#include <array>
#include <optional>
#include <string_view>

#include "installer/installer.h"
#include "installer/settings.h"

namespace dovoze {

namespace {

constexpr uint8_t kPromptAttr = 7;
constexpr uint8_t kFieldAttr = 15;
constexpr uint8_t kControlAttr = 14;

constexpr std::string_view kTouchPrompt = "Touch depending on [H]igh, [L]ow or [C]urrent  : ";

// The flag is a pointer to a member of ConfigurationBlock, so one loop can read and store a
// different byte for each question.
struct FlagQuestion {
  uint8_t row;
  std::string_view prompt;
  Flag flag;
};
constexpr std::array<FlagQuestion, 3> kFlagQuestions = {{
    {7, "Do you want to ignore time by default    [Y/N] : ", &ConfigurationBlock::IgnoreTime},
    {8, "Do you want to accept too high dates     [Y/N] : ", &ConfigurationBlock::AcceptHighDates},
    {9, "Do you want to process SFX-files         [Y/N] : ", &ConfigurationBlock::ProcessSfx},
}};

constexpr std::string_view kCyclesPrompt = "How many error-cycles do you want      [0-255] : ";

// Equal widths keep the colons, and the fields after them, in one column on rows 6 to 10.
static_assert(kTouchPrompt.size() == 49 && kCyclesPrompt.size() == 49);
static_assert(kFlagQuestions[0].prompt.size() == 49 && kFlagQuestions[1].prompt.size() == 49 &&
              kFlagQuestions[2].prompt.size() == 49);

}  // namespace

// Asks until the answer is one of the accepted letters and returns that letter. The default is
// copied in once, before the loop, so a repeated question starts from whatever the last edit left
// in the answer.
uint8_t Installer::AskLetter(uint8_t row, const ShortString& prompt, std::string_view accepted,
                             const ShortString& default_answer) {
  const FieldLayout field{.prompt = prompt, .row = row, .column = 1, .max_length = 1,
                          .prompt_attr = kPromptAttr, .field_attr = kFieldAttr, .control_attr = kControlAttr};
  ShortString answer = default_answer;
  for (;;) {
    Beep();
    editor_.EditText(field, Escaped, answer);
    // Escape is no way out of a question: it skips the check and asks the same one again.
    if (Escaped) continue;
    if (std::optional<uint8_t> letter = AcceptedLetter(answer, accepted)) return *letter;
  }
}

void Installer::AskTouch() {
  // With no flag set the field starts empty.
  StoreTouch(BlockBuffer, AskLetter(6, kTouchPrompt, kTouchLetters, TouchDefault(BlockBuffer)));
}

void Installer::AskFlags() {
  for (const FlagQuestion& question : kFlagQuestions) {
    const uint8_t answer = AskLetter(question.row, question.prompt, kFlagLetters, FlagDefault(BlockBuffer, question.flag));
    StoreFlag(BlockBuffer, question.flag, answer);
  }
}

// The answer goes back as two bytes, low byte first: 200 is stored as 200, 0. An escaped edit
// stores nothing and is repeated.
void Installer::AskErrorCycles() {
  uint16_t cycles = BlockBuffer.ErrorCyclesValue();
  do {
    Beep();
    editor_.EditNumber({.prompt = kCyclesPrompt, .row = 10, .column = 1, .max_length = kCyclesLength,
                        .prompt_attr = kPromptAttr, .field_attr = kFieldAttr},
                       kLowestCycles, kHighestCycles, Escaped, cycles);
  } while (Escaped);
  BlockBuffer.SetErrorCycles(cycles);
}

// The questions go down the screen in row order and change only BlockBuffer, which OpenTarget must
// have filled, as the defaults come from it. The file keeps its old bytes until WriteTarget.
void Installer::RunDialogue() {
  AskTouch();
  AskFlags();
  AskErrorCycles();
}

}  // namespace dovoze
