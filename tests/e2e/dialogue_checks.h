#pragma once
// What the tests of whole dialogues share: the prompts, the file's bytes and stamp, and a wait
// for the program to fall quiet after keys.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "e2e/pty_session.h"

namespace dovoze::e2e {

inline constexpr const char* kPrompts[] = {
    "Touch depending on [H]igh, [L]ow or [C]urrent  : ",
    "Do you want to ignore time by default    [Y/N] : ",
    "Do you want to accept too high dates     [Y/N] : ",
    "Do you want to process SFX-files         [Y/N] : ",
    "How many error-cycles do you want      [0-255] : ",
};
inline constexpr int kFirstQuestionRow = 6;
inline constexpr int kNumberRow = 10;
inline constexpr std::string_view kNormalEnd = "DOVOZE ended normal !";
inline constexpr std::string_view kInvalidNumber = "Invalid number. Press any key...";

// "00 01 FF".
std::string Hex(std::string_view bytes);
// text followed by spaces up to 80 cells; text is UTF-8.
std::string Padded(std::string_view text);
int CellCount(std::string_view utf8);

std::tm LocalStamp(const std::filesystem::path& path);
std::tm Today();
bool SameDay(const std::tm& a, const std::tm& b);
bool SameTimeOfDay(const std::tm& a, const std::tm& b);
std::string Describe(const std::tm& time);

// Where the shell's prompt goes once a run has ended: column 1 of a row below all it drew.
::testing::AssertionResult CursorOnAFreshLine(const TerminalScreen& screen);

// Reads the terminal until nothing has come for quiet (or the program has ended).
void WaitForQuiet(PtySession& session, Milliseconds quiet = Milliseconds{120});

}  // namespace dovoze::e2e
