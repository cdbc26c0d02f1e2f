#pragma once
// A real machine without a screen, for the runs that need no person: --show and --set. It is
// the real machines' core with the host's own DOS, so that a patch keeps every guard of a run
// with the screen, and an ending of the process waits while a file is half written (hold_end);
// the screen is a buffer nobody sees, there are no keys, tones or mouse, and what the program
// writes to standard output goes to the process's own at the end.
#include <functional>
#include <memory>

#include "platform/pending_events.h"
#include "platform/real_dos.h"
#include "platform/real_pc.h"

namespace dovoze::platform {

namespace scripted {
// Made before the core that refers to it.
struct Events {
  PendingEvents events;
};
}  // namespace scripted

class ScriptedPc final : private scripted::Events, public RealPc {
 public:
  using RaiseCritical = std::function<uint8_t(uint8_t code)>;
  // make_dos: the host's DOS, given how it puts a critical error to the installed handler.
  ScriptedPc(const std::function<std::unique_ptr<RealDos>(RaiseCritical)>& make_dos,
             std::function<void(bool hold)> hold_end);
  ~ScriptedPc() override;

 protected:
  void Render() override {}
  void TakeInput() override {}
  // Nothing here asks for a key; one asked for is a fault of the program, not a wait forever.
  void WaitForInput() override;
  void DiscardInput() override {}
  bool HandleEvents() override { return false; }
  void HoldEnd(bool hold) override { hold_end_(hold); }
  void GiveBack() override;
  void DoSpeakerOn(uint16_t) override {}
  void DoSpeakerOff() override {}
  void DoDelay(uint16_t) override {}
  void DoBell() override {}

 private:
  std::function<void(bool)> hold_end_;
};

}  // namespace dovoze::platform
