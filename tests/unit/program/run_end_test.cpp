// What a whole run gives back to the machine when it ends, seen from the virtual PC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/program.h"
#include "platform/sim/sim_pc.h"

namespace dovoze {
namespace {

class NoOp : public platform::InterruptHandler {
 public:
  uint8_t Interrupt(uint8_t) override { return 0; }
};

// A PC whose mouse driver, when reset, takes over the vectors as some drivers do, and which
// notes how much standard output there was at each reset.
class DriverPc : public sim::SimPc {
 public:
  bool DoMouseReset() override {
    stdout_at_reset.push_back(Stdout().size());
    if (take_vectors) {
      for (uint8_t number : {platform::vectors::kCtrlBreak, platform::vectors::kDosCtrlC,
                             platform::vectors::kCriticalError})
        SetVector(number, &driver_handler);
    }
    return SimPc::DoMouseReset();
  }
  bool take_vectors = false;
  std::vector<std::size_t> stdout_at_reset;
  NoOp driver_handler;
};

// With no VOV.EXE anywhere the run ends at once, after the whole start-up.
uint8_t RunWithoutTarget(DriverPc& pc) {
  pc.AddEnvironment("PATH=C:\\NONE");
  return RunDovoze(pc);
}

TEST(RunEnd, EveryVectorFoundAtStartUpIsPutBackWhateverTookItOver) {
  for (bool mouse : {false, true}) {
    DriverPc pc;
    pc.SetMouse(mouse);
    pc.take_vectors = true;
    EXPECT_EQ(RunWithoutTarget(pc), 0);
    EXPECT_TRUE(pc.VectorsRestored()) << "mouse " << mouse;
  }
}

TEST(RunEnd, TheMouseDriverIsResetAgainAfterTheFinalLineOnlyWhenOneAnswered) {
  struct Case {
    bool mouse;
    std::size_t resets;
  };
  for (const Case& c : {Case{false, 1}, Case{true, 2}}) {
    DriverPc pc;
    pc.SetMouse(c.mouse);
    RunWithoutTarget(pc);
    ASSERT_EQ(pc.stdout_at_reset.size(), c.resets) << "mouse " << c.mouse;
    EXPECT_EQ(pc.stdout_at_reset.front(), 0u) << "the first reset is part of start-up";
    const std::string line = "VOV.EXE not found on DOS path\r\n";
    if (c.mouse) {
      EXPECT_EQ(pc.stdout_at_reset.back(), line.size()) << "the last reset follows the final line";
    }
    EXPECT_FALSE(pc.MouseShown());
  }
}

}  // namespace
}  // namespace dovoze
