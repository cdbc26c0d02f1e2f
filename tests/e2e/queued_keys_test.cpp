// Keys typed ahead of the program: no more wait than the PC's keyboard buffer holds (15), and
// Ctrl-C presses that come while one still waits count once, so that a paste or a held Ctrl-C
// costs a few beeps, not minutes of them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "e2e/dialogue_checks.h"
#include "e2e/dovoze_fixture.h"

namespace dovoze::e2e {
namespace {

constexpr int kKeyBuffer = 15;

class QueuedKeys : public DovozeRun {};

// The first field starts empty and Enter there is refused with a beep, so every Enter that
// gets into the queue is one beep.
TEST_F(QueuedKeys, APasteBeyondTheKeyboardBufferIsDropped) {
  ASSERT_NO_FATAL_FAILURE(PlaceSample({"--values", "00", "00", "00", "00", "00", "00", "05", "00"}));
  Start();
  ASSERT_NO_FATAL_FAILURE(Answer(kFirstQuestionRow, std::string(kKeyBuffer + 9, '\r')));
  ASSERT_EQ(screen().Bells(), 1);
  // Refusals beep 300 ms apart; once they stop, the queue is empty.
  using Clock = std::chrono::steady_clock;
  int bells = screen().Bells();
  Clock::time_point since = Clock::now();
  ASSERT_TRUE(run().WaitFor(
      [&] {
        if (screen().Bells() != bells) {
          bells = screen().Bells();
          since = Clock::now();
        }
        return Clock::now() - since >= Milliseconds{900};
      },
      Milliseconds{15000}));
  // The first Enter may be read before the rest of the paste has come: one more then.
  EXPECT_GE(screen().Bells() - 1, kKeyBuffer) << "fewer keys kept than the buffer holds";
  EXPECT_LE(screen().Bells() - 1, kKeyBuffer + 1) << "more keys kept than the buffer holds";
  run().SendKeys("l\r");
  ASSERT_NO_FATAL_FAILURE(Answer(kFirstQuestionRow + 1, ""));
  EXPECT_EQ(screen().Text(kFirstQuestionRow, kFieldColumn, 1), "L") << Diagnostics();
}

// Each Ctrl-C is taken by the program before the next comes (as a key held down sends them),
// so none is lost to the kernel's merging of signals.
TEST_F(QueuedKeys, CtrlCPressedWhileOneWaitsCountsOnce) {
  constexpr int kPresses = 20;
  constexpr Milliseconds kBeep{300};
  ASSERT_NO_FATAL_FAILURE(PlaceSample());
  Start();
  ASSERT_NO_FATAL_FAILURE(Answer(kFirstQuestionRow, ""));
  const auto first = std::chrono::steady_clock::now();
  for (int i = 0; i < kPresses; ++i) {
    run().Signal(SIGINT);
    ASSERT_TRUE(run().WaitFor([&] { return !run().SignalPending(SIGINT); })) << "press " << i << " not taken";
  }
  const auto pressing = std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - first);
  run().SendKeys("l\r");
  ASSERT_NO_FATAL_FAILURE(Answer(kFirstQuestionRow + 1, ""));
  // The first press abandons the field; the presses during each abandon's beep are one more.
  const int abandoned = screen().Bells() - 2;  // less the two questions' own beeps
  EXPECT_GE(abandoned, 1) << "the presses were lost";
  EXPECT_LE(abandoned, 2 + pressing / kBeep) << "presses over " << pressing.count() << " ms\n" << Diagnostics();
  EXPECT_EQ(screen().Text(kFirstQuestionRow, kFieldColumn, 1), "L") << Diagnostics();
}

}  // namespace
}  // namespace dovoze::e2e
