// The real machines' shared core against a fake host: a keyboard of scripted keys, a count of
// the events it was asked to handle, and a DOS whose calls a test can act inside.
#include "platform/real_pc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc_keys.h"

namespace dovoze::platform {
namespace {

constexpr uint16_t kLetterA = *TypingKeyCode('a');

// What the machine was asked to do, in order, by the core.
using Log = std::vector<std::string>;

class FakeDos : public RealDos {
 public:
  explicit FakeDos(Log& log) : log_(log) {}
  std::function<void()> during_write;  // runs inside each write, as a signal arriving there would
  std::function<uint8_t(uint8_t)> raise_critical;
  bool write_fails = false;

  DosVersionNumber DosVersion() override { return {5, 0}; }
  DosResult Open(std::string_view, uint8_t) override {
    log_.push_back("open");
    return {0, 5};
  }
  DosResult Read(uint16_t, uint8_t*, uint16_t count) override { return {0, count}; }
  DosResult Write(uint16_t, const uint8_t*, uint16_t count) override {
    log_.push_back("write");
    if (during_write) during_write();
    if (write_fails) return {29, 0};
    written_ = true;
    return {0, count};
  }
  DosResult Seek(uint16_t, int32_t offset, uint8_t) override { return {0, static_cast<uint32_t>(offset)}; }
  DosResult Close(uint16_t) override {
    log_.push_back("close");
    written_ = false;
    return {};
  }
  DosResult GetStamp(uint16_t) override { return {0, raise_critical ? raise_critical(0x0C) : 0u}; }
  DosResult SetStamp(uint16_t, uint32_t) override { return {}; }
  DosDate Today() override { return {}; }
  std::span<const uint8_t> EnvironmentBlock() override { return {}; }
  void* Allocate(std::size_t) override { return nullptr; }
  void Release(void*, std::size_t) override {}
  void CloseAll() override {
    log_.push_back("close all");
    written_ = false;
  }
  bool WritePending() const override { return written_; }
  DosResult CreateNew(std::string_view, uint16_t) override {
    log_.push_back("create");
    return {0, 6};
  }
  std::vector<std::string> NativeNames(std::string_view path) override { return {std::string(path)}; }
  std::string NativePath(std::string_view path) override { return std::string(path); }
  std::string TakeFailureReason() override { return {}; }

 private:
  Log& log_;
  bool written_ = false;
};

class FakeMachine final : public RealPc {
 public:
  explicit FakeMachine(PendingEvents& events) : RealPc(25, events), events_(events) {
    auto dos = std::make_unique<FakeDos>(log);
    fake_dos = dos.get();
    fake_dos->raise_critical = [this](uint8_t code) { return RaiseCriticalError(code); };
    UseDos(std::move(dos));
  }

  // ---- What a test does to the machine ----
  void Type(uint16_t key, int times = 1) { typed.insert(typed.end(), times, key); }
  // As the host's Ctrl-C handler: noted, then the flag raised.
  void PressCtrlBreak() {
    ++breaks_noted;
    events_.Raise();
  }
  // As an ending signal: it ends the process at once unless an end is held.
  void AskToEnd() {
    if (holding) {
      end_waiting = true;
    } else {
      ended = true;
    }
  }

  FakeDos* fake_dos;
  Log log;
  std::deque<uint16_t> typed;  // what the keyboard has and has not given yet
  std::function<void()> during_wait;
  int breaks_noted = 0;
  int handled = 0;  // calls of HandleEvents
  bool holding = false;
  bool end_waiting = false;
  bool ended = false;

 protected:
  void Render() override { log.push_back("render"); }
  void TakeInput() override {
    for (; !typed.empty(); typed.pop_front()) QueueKey(typed.front());
  }
  void WaitForInput() override {
    log.push_back("wait");
    if (during_wait) during_wait();
    TakeInput();
  }
  void DiscardInput() override { typed.clear(); }
  bool HandleEvents() override {
    ++handled;
    const bool broke = std::exchange(breaks_noted, 0) > 0;
    if (broke) PressBreak();
    return broke;
  }
  void HoldEnd(bool hold) override {
    holding = hold;
    if (!hold && end_waiting) ended = true;
  }
  void GiveBack() override { log.push_back("give back"); }
  void DoSpeakerOn(uint16_t) override {}
  void DoSpeakerOff() override {}
  void DoDelay(uint16_t) override {}
  void DoBell() override {}

 private:
  PendingEvents& events_;
};

class CountingHandler : public InterruptHandler {
 public:
  uint8_t Interrupt(uint8_t) override { return static_cast<uint8_t>(++calls); }
  int calls = 0;
};

class RealPcTest : public ::testing::Test {
 protected:
  std::vector<uint16_t> ReadAll() {
    std::vector<uint16_t> keys;
    while (pc.KeyWaiting()) keys.push_back(pc.ReadKey());
    return keys;
  }
  PendingEvents events;
  FakeMachine pc{events};
};

std::vector<uint16_t> Keys(std::initializer_list<uint16_t> first, uint16_t then, std::size_t count) {
  std::vector<uint16_t> keys(first);
  keys.insert(keys.end(), count, then);
  return keys;
}

TEST_F(RealPcTest, TheKeyBufferHoldsFifteenKeysAndDropsTheRest) {
  struct Case {
    int typed;
    std::size_t kept;
  };
  for (const Case c : {Case{1, 1}, Case{14, 14}, Case{15, 15}, Case{16, 15}, Case{40, 15}}) {
    SCOPED_TRACE(c.typed);
    pc.Type(kLetterA, c.typed - 1);
    pc.Type(KeyCode("Enter"));  // the last typed: dropped first
    std::vector<uint16_t> expected(c.kept, kLetterA);
    if (static_cast<std::size_t>(c.typed) == c.kept) expected.back() = KeyCode("Enter");
    EXPECT_EQ(ReadAll(), expected);
  }
}

TEST_F(RealPcTest, CtrlBreakComesAheadOfTheKeysOnceWhilePressedAgain) {
  CountingHandler on_break;
  pc.SetVector(vectors::kCtrlBreak, &on_break);
  pc.Type(kLetterA, 2);
  pc.PressCtrlBreak();
  EXPECT_TRUE(pc.KeyWaiting());
  pc.PressCtrlBreak();  // while the first still waits unread
  EXPECT_TRUE(pc.KeyWaiting());
  EXPECT_EQ(on_break.calls, 2);  // the handler hears every press
  EXPECT_EQ(ReadAll(), Keys({kCtrlBreakCode}, kLetterA, 2));
  pc.PressCtrlBreak();  // the first was read: this one is a key again
  EXPECT_EQ(ReadAll(), std::vector<uint16_t>{kCtrlBreakCode});
}

TEST_F(RealPcTest, CtrlBreakIntoAFullBufferDropsTheLastKey) {
  pc.Type(kLetterA, 14);
  pc.Type(KeyCode("Enter"));
  pc.PressCtrlBreak();
  EXPECT_EQ(ReadAll(), Keys({kCtrlBreakCode}, kLetterA, 14));
}

// The search makes two calls per 4 KiB read: while nothing comes, none of them may ask the host.
TEST_F(RealPcTest, ACallAsksTheHostForEventsOnlyWhenOneWasRaisedAndOnce) {
  uint8_t byte = 0;
  for (int i = 0; i < 1000; ++i) {
    pc.Seek(5, i, kSeekFromStart);
    pc.Read(5, &byte, 1);
  }
  EXPECT_EQ(pc.handled, 0);
  EXPECT_FALSE(events.Raised());
  events.Raise();
  pc.Seek(5, 0, kSeekFromStart);
  EXPECT_EQ(pc.handled, 1);
  EXPECT_FALSE(events.Raised());
  pc.Read(5, &byte, 1);
  EXPECT_EQ(pc.handled, 1);
}

// A Ctrl-C during the wait for a key ends the wait with the Ctrl-Break key.
TEST_F(RealPcTest, AReadKeyShowsTheScreenWaitsAndTakesABreakThatCameMeanwhile) {
  pc.during_wait = [&] { pc.PressCtrlBreak(); };
  EXPECT_EQ(pc.ReadKey(), kCtrlBreakCode);
  EXPECT_EQ(pc.log, (Log{"render", "wait"}));
}

TEST_F(RealPcTest, WhatWasDrawnIsShownBeforeAFileIsOpened) {
  pc.Open("C:\\VOV.EXE", kAccessReadWrite);
  EXPECT_EQ(pc.log, (Log{"render", "open"}));
}

// The write itself is where a signal most often lands: the hold must already be on.
TEST_F(RealPcTest, AnEndThatComesInsideTheFirstWriteWaitsUntilTheClose) {
  const uint8_t bytes[3] = {1, 2, 3};
  pc.fake_dos->during_write = [&] { pc.AskToEnd(); };
  pc.Write(5, bytes, 3);
  EXPECT_FALSE(pc.ended);
  pc.fake_dos->during_write = nullptr;
  pc.Write(5, bytes, 3);
  EXPECT_FALSE(pc.ended);
  pc.Close(5);
  EXPECT_TRUE(pc.ended);
}

TEST_F(RealPcTest, AnEndInsideAWriteThatStoredNothingComesAsItReturns) {
  const uint8_t bytes[3] = {1, 2, 3};
  pc.fake_dos->write_fails = true;
  pc.fake_dos->during_write = [&] { pc.AskToEnd(); };
  pc.Write(5, bytes, 3);
  EXPECT_TRUE(pc.ended);
}

TEST_F(RealPcTest, TheEndShowsTheLastFrameGivesBackThenClosesAndLetsAWaitingEndGo) {
  const uint8_t bytes[1] = {1};
  pc.Write(5, bytes, 1);
  pc.AskToEnd();
  pc.log.clear();
  EXPECT_THROW(pc.Halt(0), ProgramEnded);
  EXPECT_EQ(pc.log, (Log{"render", "give back", "close all"}));
  EXPECT_TRUE(pc.ended);
}

TEST_F(RealPcTest, CriticalErrorsGoToTheInstalledHandlerAndFailBeforeOne) {
  EXPECT_EQ(pc.GetStamp(5).value, static_cast<uint32_t>(CriticalAction::Fail));
  CountingHandler trap;
  pc.SetVector(vectors::kCriticalError, &trap);
  EXPECT_EQ(pc.GetStamp(5).value, 1u);
  pc.SetVector(vectors::kCriticalError, nullptr);  // an empty vector answers nothing, never crashes
  EXPECT_EQ(pc.GetStamp(5).value, 0u);
}

}  // namespace
}  // namespace dovoze::platform
