/*
 * Replays a parsed scenario onto the virtual PC. SetUpMachine walks the setup steps in their
 * stored order, and std::visit picks the Apply overload for the type of each step. Keys are queued
 * after the whole setup, and the break during a beep is set last. The order counts because the
 * parser puts its default steps ahead of the scenario's own.
 */
#include "machine.h"

namespace dovoze::vpc {
namespace {

void Apply(const setup::Dos& d, sim::SimPc& pc) { pc.SetDosVersion(d.major, d.minor); }
void Apply(const setup::Program& d, sim::SimPc& pc) { pc.SetProgramPath(d.path); }
void Apply(const setup::Env& d, sim::SimPc& pc) { pc.AddEnvironment(d.text); }
void Apply(const setup::EnvUnterminated&, sim::SimPc& pc) { pc.SetEnvironmentUnterminated(true); }
void Apply(const setup::Today& d, sim::SimPc& pc) { pc.SetToday(d.date); }
void Apply(const setup::Screen& d, sim::SimPc& pc) { pc.SetScreenRows(d.rows); }
void Apply(const setup::Start& d, sim::SimPc& pc) { pc.SetStart(d.column, d.row, d.attr); }
void Apply(const setup::Drive& d, sim::SimPc& pc) { pc.SetDrive(d.letter, d.state); }
void Apply(const setup::Cwd& d, sim::SimPc& pc) { pc.SetCurrentDirectory(d.letter, d.dir); }
void Apply(const setup::Dir& d, sim::SimPc& pc) { pc.MakeDirectory(d.path); }
void Apply(const setup::File& d, sim::SimPc& pc) { pc.MakeFile(d.path, d.file); }
void Apply(const setup::Put& d, sim::SimPc& pc) { pc.PutBytes(d.path, d.offset, d.bytes); }
void Apply(const setup::Mouse&, sim::SimPc& pc) { pc.SetMouse(true); }

// Of the fields, only Read uses the count, and Heap does not even use the path.
void Apply(const setup::Fault& d, sim::SimPc& pc) {
  switch (d.kind) {
    case setup::FaultKind::Read: pc.FaultRead(d.path, d.after); break;
    case setup::FaultKind::Write: pc.FaultWrite(d.path); break;
    case setup::FaultKind::Close: pc.FaultClose(d.path); break;
    case setup::FaultKind::Heap: pc.FaultHeap(); break;
  }
}

}  // namespace

void SetUpMachine(const Scenario& scenario, sim::SimPc& pc) {
  for (const Setup& step : scenario.setup) std::visit([&](const auto& d) { Apply(d, pc); }, step);
  for (const Key& key : scenario.keys) {
    // A break is told by its flag; its code is not used.
    if (key.ctrl_break) {
      pc.QueueBreak();
    } else {
      pc.QueueKey(key.code);
    }
  }
  // The parser accepts tones from 1 up, so 0 means that the scenario has no such line.
  if (scenario.break_during_beep > 0) pc.BreakDuringBeep(scenario.break_during_beep);
}

}  // namespace dovoze::vpc
