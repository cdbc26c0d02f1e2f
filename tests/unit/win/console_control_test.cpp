// The console's control events as the machine sees them between its calls.
#include "platform/win/console_control.h"

#include <gtest/gtest.h>

#include <thread>

namespace dovoze::win {
namespace {

// The search makes calls without ever waiting: a Ctrl-C must show in the flag that every call
// looks at, not only in the event that the waits watch.
TEST(ConsoleControl, EachBreakIsCountedRaisesTheFlagAndWakesTheWaits) {
  std::string error;
  std::unique_ptr<ConsoleControl> control = ConsoleControl::Start(error);
  ASSERT_TRUE(control) << error;
  EXPECT_FALSE(control->pending().Raised());
  for (DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
    std::thread([event] { EXPECT_TRUE(ConsoleControl::OnEvent(event)); }).join();  // as the system calls it
  }
  EXPECT_TRUE(control->pending().Raised());
  EXPECT_EQ(WaitForSingleObject(control->wake(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(control->TakeBreaks(), 2);
  EXPECT_EQ(WaitForSingleObject(control->wake(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(control->TakeBreaks(), 0);
}

}  // namespace
}  // namespace dovoze::win
