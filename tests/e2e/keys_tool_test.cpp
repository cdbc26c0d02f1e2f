// dovoze-keys in a pseudo-terminal: one line per key with the bytes, the PC key code and the
// key's name; the interrupt, quit and suspend characters as dovoze takes them, the first ending
// the tool.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/pty_session.h"

namespace dovoze::e2e {
namespace {

// A blank row gives npos, and npos + 1 wraps to 0, so the result is an empty string.
std::string TrimmedRow(const TerminalScreen& screen, int row) {
  std::string text = screen.Row(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(KeysTool, ShowsEachKeyAsDovozeTakesIt) {
  struct Case {
    const char* bytes;
    const char* line;
  };
  // Each case takes one row, in this order. The interrupt character stays last because the tool
  // ends on it and a later key would get no line.
  const Case cases[] = {
      {"\x1BOM", "1B 4F 4D ->  1C0Dh Enter"},
      {"\x1B[1;5D", "1B 5B 31 3B 35 44 ->  7300h Ctrl+Left"},
      {"\x1BOq", "1B 4F 71 ->  4F31h Keypad 1"},
      {"a", "61 ->  1E61h a"},
      {"\x01", "01 ->  1E01h Ctrl+A"},
      {"\xC3\xA9", "C3 A9 ->  0082h \xC3\xA9"},
      {"\x1B[15;9~", "1B 5B 31 35 3B 39 7E ->"},
      {"\x1C", "1C ->  no key: dovoze ends at once (SIGQUIT, exit code 131)"},
      {"\x1A", "1A ->  no key: dovoze stops (SIGTSTP; fg takes it back)"},
      {"\x03", "03 ->  0000h Ctrl-Break: the break key (a field asks its question again; elsewhere dovoze "
               "ends with exit code 255)"},
  };
  Launch launch;
  launch.argv = {DOVOZE_KEYS_BINARY};
  launch.environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm-256color"};
  launch.directory = "/";
  // The longest expected line, the one for Ctrl-Break, has 114 characters. At 80 columns it would
  // wrap, and every row counted after it would be off.
  launch.columns = 132;
  std::string error;
  std::unique_ptr<PtySession> tool = PtySession::Start(launch, error);
  ASSERT_NE(tool, nullptr) << error;
  ASSERT_TRUE(tool->WaitForText(1, "Press keys")) << tool->screen().Dump();
  // Row 1 holds the prompt, so the ten cases fill rows 2 to 11.
  int row = 2;
  for (const Case& c : cases) {
    tool->SendKeys(c.bytes);
    // The next key waits for this line or the deadline. A wrong line fails without ending the
    // test, so the remaining keys are still tried.
    EXPECT_TRUE(tool->WaitFor([&] { return TrimmedRow(tool->screen(), row) == c.line; }))
        << "want: " << c.line << "\n" << tool->screen().Dump();
    ++row;
  }
  ASSERT_TRUE(tool->WaitForExit()) << "the interrupt character ends the tool";
  EXPECT_EQ(tool->Status().code, 0);
  EXPECT_EQ(tool->TerminalLeftChanged(), std::vector<std::string>{});
}

}  // namespace
}  // namespace dovoze::e2e
