#include "platform/scripted_pc.h"

#include <cstdio>
#include <stdexcept>

namespace dovoze::platform {

namespace {
constexpr uint8_t kRows = 25;
}

ScriptedPc::ScriptedPc(const std::function<std::unique_ptr<RealDos>(RaiseCritical)>& make_dos,
                       std::function<void(bool hold)> hold_end)
    : RealPc(kRows, events), hold_end_(std::move(hold_end)) {
  UseDos(make_dos([this](uint8_t code) { return RaiseCriticalError(code); }));
}

ScriptedPc::~ScriptedPc() { hold_end_(false); }

void ScriptedPc::WaitForInput() { throw std::logic_error("a run without a screen waited for a key"); }

// A report that cannot be written is told by the program's caller, from the stream's state.
void ScriptedPc::GiveBack() {
  const std::string_view bytes = standard_output();
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace dovoze::platform
