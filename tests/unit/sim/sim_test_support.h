#pragma once
// Handlers and helpers shared by the virtual PC's tests.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/sim/sim_pc.h"

namespace dovoze::sim::test {

// Records each call and answers with a fixed action; an optional hook runs inside the call.
class RecordingHandler : public platform::InterruptHandler {
 public:
  explicit RecordingHandler(uint8_t answer = 0) : answer_(answer) {}
  uint8_t Interrupt(uint8_t arg) override {
    calls.push_back(arg);
    if (during) during();
    return answer_;
  }
  std::vector<uint8_t> calls;
  std::function<void()> during;

 private:
  uint8_t answer_;
};

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace dovoze::sim::test
