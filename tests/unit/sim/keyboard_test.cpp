/*
 * Checks the simulated keyboard, speaker and virtual clock, which work together: a Ctrl-Break can
 * come from the key queue or fall within a tone. The fixture installs a recording handler on the
 * Ctrl-Break vector, so a test can tell when a press takes effect and how often. A program that
 * waits without keys, or that never stops asking, is ended by a RunStopped exception.
 */
#include <gtest/gtest.h>

#include "platform/pc_keys.h"
#include "sim_test_support.h"

namespace dovoze::sim {
namespace {

using test::RecordingHandler;
constexpr uint16_t kEnter = platform::KeyCode("Enter");
// Worked out at compile time, so a letter without a key code would fail the build.
constexpr uint16_t kLetterA = *platform::TypingKeyCode('a');

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { pc.SetVector(platform::vectors::kCtrlBreak, &on_break); }
  SimPc pc;
  RecordingHandler on_break;
};

TEST_F(KeyboardTest, KeysComeInOrderAndAreSeenBeforeTheyAreRead) {
  pc.QueueKey(kLetterA);
  pc.QueueKey(kEnter);
  EXPECT_TRUE(pc.KeyWaiting());
  EXPECT_EQ(pc.ReadKey(), kLetterA);
  EXPECT_TRUE(pc.KeyWaiting());
  EXPECT_EQ(pc.ReadKey(), kEnter);
  EXPECT_FALSE(pc.KeyWaiting());
}

TEST_F(KeyboardTest, BreakRunsTheHandlerOnlyWhenTheProgramWaitsAndReadsAsZero) {
  pc.QueueKey(kLetterA);
  pc.QueueBreak();
  pc.QueueKey(kEnter);
  EXPECT_EQ(pc.ReadKey(), kLetterA);
  EXPECT_TRUE(on_break.calls.empty());
  EXPECT_TRUE(pc.KeyWaiting());
  // The break ran only when it had reached the front of the queue and the program looked for a
  // key.
  EXPECT_EQ(on_break.calls, std::vector<uint8_t>{0});
  EXPECT_TRUE(pc.KeyWaiting());  // seen once more: the press is not repeated
  EXPECT_EQ(pc.ReadKey(), 0);
  EXPECT_EQ(on_break.calls.size(), 1u);
  EXPECT_EQ(pc.ReadKey(), kEnter);
}

TEST_F(KeyboardTest, BreakReadWithoutLookingFirstStillPressesIt) {
  pc.QueueBreak();
  EXPECT_EQ(pc.ReadKey(), 0);
  EXPECT_EQ(on_break.calls.size(), 1u);
}

TEST_F(KeyboardTest, BreakRunsWhateverHandlerIsInstalledAtThatMoment) {
  RecordingHandler later;
  pc.QueueBreak();
  // Replaced after the break was queued: the vector is looked up when the press happens.
  pc.SetVector(platform::vectors::kCtrlBreak, &later);
  EXPECT_TRUE(pc.KeyWaiting());
  EXPECT_TRUE(on_break.calls.empty());
  EXPECT_EQ(later.calls.size(), 1u);
}

TEST_F(KeyboardTest, BreakDuringTheNthToneComesAheadOfTheQueuedKeysOnce) {
  pc.QueueKey(kEnter);
  pc.BreakDuringBeep(2);
  pc.SpeakerOn(795);
  pc.Delay(300);
  pc.SpeakerOff();
  pc.Delay(50);
  EXPECT_TRUE(on_break.calls.empty());
  pc.SpeakerOn(795);
  // The press falls in the first delay of the second tone; the further delay in the same tone must
  // not repeat it.
  pc.Delay(100);
  EXPECT_EQ(on_break.calls.size(), 1u);
  pc.Delay(200);
  pc.SpeakerOff();
  EXPECT_EQ(on_break.calls.size(), 1u);
  // The break's zero is read before Enter, although Enter was queued first.
  EXPECT_EQ(pc.ReadKey(), 0);
  EXPECT_EQ(pc.ReadKey(), kEnter);
}

TEST_F(KeyboardTest, NoBreakWhenTheProgramDoesNotWaitDuringTheTone) {
  pc.BreakDuringBeep(1);
  pc.SpeakerOn(795);
  // The tone ends without any delay, so there is no moment for the break, and the later silence
  // does not count.
  pc.SpeakerOff();
  pc.Delay(300);
  EXPECT_TRUE(on_break.calls.empty());
  EXPECT_FALSE(pc.KeyWaiting());
}

TEST_F(KeyboardTest, TonesRecordPitchAndTheVirtualTimeTheySound) {
  pc.SpeakerOn(795);
  pc.Delay(100);
  // Both delays belong to one tone and add up to 300 ms; the silence that follows is not counted.
  pc.Delay(200);
  pc.SpeakerOff();
  pc.Delay(50);
  pc.SpeakerOn(1193);
  pc.Delay(10);
  pc.SpeakerOff();
  ASSERT_EQ(pc.Tones().size(), 2u);
  // SpeakerOn takes the timer divisor, not the pitch: 1193180 / 795 is 1500.9, cut to 1500, and
  // 1193180 / 1193 gives 1000.
  EXPECT_EQ(pc.Tones()[0].hertz, 1500u);
  EXPECT_EQ(pc.Tones()[0].milliseconds, 300u);
  EXPECT_EQ(pc.Tones()[1].hertz, 1000u);
  EXPECT_EQ(pc.Tones()[1].milliseconds, 10u);
}

TEST_F(KeyboardTest, WaitingWithNoKeysLeftStopsTheRunNamingTheCursorRow) {
  pc.SetCursorPosition(5 << 8 | 10);  // row 6, column 11
  // Looking at an empty queue just answers false; it is Idle and ReadKey that stop the run.
  EXPECT_FALSE(pc.KeyWaiting());
  try {
    pc.Idle();
    FAIL() << "Idle returned";
  } catch (const RunStopped& stopped) {
    EXPECT_EQ(stopped.reason, "ran out of keys at row 6");
  }
  try {
    pc.ReadKey();
    FAIL() << "ReadKey returned";
  } catch (const RunStopped& stopped) {
    EXPECT_EQ(stopped.reason, "ran out of keys at row 6");
  }
}

TEST_F(KeyboardTest, IdleWithAKeyQueuedGoesOn) {
  pc.QueueKey(kEnter);
  EXPECT_NO_THROW(pc.Idle());
}

TEST_F(KeyboardTest, ARunThatNeverEndsIsStopped) {
  pc.QueueKey(kEnter);
  uint64_t calls = 0;
  try {
    for (;;) {
      ++calls;
      // Taking turns shows that key checks and delays share one count.
      if (calls % 2) pc.KeyWaiting();
      else pc.Delay(1);
    }
  } catch (const RunStopped& stopped) {
    EXPECT_EQ(stopped.reason, "more than 100000 key reads or waits");
  }
  // The counter goes up before the call, so 100000 calls pass and the next one throws.
  EXPECT_EQ(calls, 100001u);
}

TEST_F(KeyboardTest, FlushEmptiesTheQueue) {
  pc.QueueKey(kEnter);
  pc.QueueBreak();
  pc.FlushKeys();
  EXPECT_FALSE(pc.KeyWaiting());
  // A break that is flushed before anyone looks for a key never reaches the handler.
  EXPECT_TRUE(on_break.calls.empty());
}

}  // namespace
}  // namespace dovoze::sim
