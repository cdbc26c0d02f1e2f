// What differs by terminal type: the Linux console's own cursor size instead of a cursor style.
#include <gtest/gtest.h>

#include <string>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {

class TerminalTypes : public DovozeRun {};

TEST_F(TerminalTypes, TheLinuxConsoleGetsItsCursorSizeAndItsDefaultBackAtTheEnd) {
  PlaceSample({"--values", "01", "00", "00", "00", "01", "00", "05", "00"});
  RunOptions options;
  options.term = "linux";
  Start(options);
  ASSERT_NO_FATAL_FAILURE(Answer(kFirstQuestionRow, ""));
  WaitForQuiet(run());
  std::string before_insert = run().Received();
  EXPECT_NE(before_insert.find("\x1B[?2c"), std::string::npos) << "an underline in overwrite mode";
  run().SendKeys("\x1B[2~");  // Ins
  WaitForQuiet(run());
  EXPECT_NE(run().Received().find("\x1B[?4c", before_insert.size()), std::string::npos) << "half a cell in insert mode";
  run().SendKeys("\r");
  for (int row = kFirstQuestionRow + 1; row <= kNumberRow; ++row) ASSERT_NO_FATAL_FAILURE(Answer(row, "\r"));
  ExpectExit();
  EXPECT_EQ(screen().Text(23, 1, 80), Padded(kNormalEnd)) << Diagnostics();
  EXPECT_EQ(run().Received().find(" q"), std::string::npos) << "a cursor style shows as a letter on the console";
  EXPECT_NE(run().Received().rfind("\x1B[?0c"), std::string::npos);
  EXPECT_EQ(run().TerminalLeftChanged(), std::vector<std::string>{});
}

}  // namespace
}  // namespace dovoze::e2e
