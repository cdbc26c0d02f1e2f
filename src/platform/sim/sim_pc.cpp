/*
 * Sets up the virtual machine and serves its vectors, critical errors, date, heap, mouse and
 * standard streams from one Impl. The constructor installs the built-in handlers and takes a
 * snapshot of the watched vectors; EndProgram takes a second one, and VectorsRestored compares the
 * two. The simulated DOS calls back through two hooks, one that puts a critical error to the
 * handler now at 24h and one that asks for the time.
 */
#include "platform/sim/sim_impl.h"

#include <algorithm>

namespace dovoze::sim {

using platform::CriticalAction;
namespace vectors = platform::vectors;

namespace {

// The virtual clock starts at this time of day on DOS's date.
constexpr uint8_t kStartHour = 12;

}  // namespace

// ---- The machine ---------------------------------------------------------------------------

uint8_t SimPc::Impl::DosCriticalHandler::Interrupt(uint8_t) {
  ++impl_.prompts;
  return static_cast<uint8_t>(impl_.DosCanFail() ? CriticalAction::Fail : CriticalAction::Ignore);
}

// The hooks keep this, and dos is built before the vectors and the clock, so they may be called
// only once construction is over. The handlers go in before Watched runs, or the snapshot would
// hold empty vectors.
SimPc::Impl::Impl()
    : dos(SimDos::Hooks{[this](uint8_t code) { return CriticalErrorFails(code); }, [this] { return Now(); }}),
      dos_critical(*this) {
  vectors[vectors::kCtrlBreak] = &bios_break;
  vectors[vectors::kDosCtrlC] = &dos_ctrl_c;
  vectors[vectors::kCriticalError] = &dos_critical;
  vectors_at_start = Watched();
  RebuildScreen();
}

// Whatever handler is at 24h at the moment of the error answers it. Only Fail makes the call
// fail, and only DOS 3.0 and later accept it; every other answer goes on as Ignore.
bool SimPc::Impl::CriticalErrorFails(uint8_t code) {
  platform::Vector handler = vectors[vectors::kCriticalError];
  // An empty vector counts as Fail, yet under DOS 2.x the result is still false and the call goes
  // on.
  uint8_t action = handler ? handler->Interrupt(code) : static_cast<uint8_t>(CriticalAction::Fail);
  return DosCanFail() && action == static_cast<uint8_t>(CriticalAction::Fail);
}

FileStamp SimPc::Impl::Now() const {
  // With clock_ms at 90000 this is 43200 + 90 = 43290 seconds, which gives 12:01:30 below.
  uint64_t seconds = kStartHour * 3600 + clock_ms / 1000;
  FileStamp stamp;
  stamp.year = today.year;
  stamp.month = today.month;
  stamp.day = today.day;
  stamp.hour = static_cast<uint8_t>(seconds / 3600 % 24);
  stamp.minute = static_cast<uint8_t>(seconds / 60 % 60);
  stamp.second = static_cast<uint8_t>(seconds % 60 & ~1u);  // DOS keeps seconds in twos
  return stamp;
}

WatchedVectors SimPc::Impl::Watched() const {
  return {vectors[vectors::kCtrlBreak], vectors[vectors::kDosCtrlC], vectors[vectors::kCriticalError]};
}

SimPc::SimPc() : impl_(std::make_unique<Impl>()) {}
SimPc::~SimPc() = default;

// ---- Set-up ----------------------------------------------------------------------------------

void SimPc::SetDosVersion(uint8_t major, uint8_t minor) { impl_->version = {major, minor}; }
void SimPc::SetToday(platform::DosDate date) { impl_->today = date; }
void SimPc::SetMouse(bool present) { impl_->mouse_present = present; }
// Stays on for the rest of the machine's life; blocks already handed out are kept and can still be
// released.
void SimPc::FaultHeap() { impl_->heap_faulted = true; }

// ---- What the run left ----------------------------------------------------------------------

std::optional<uint8_t> SimPc::ExitCode() const { return impl_->exit_code; }
const std::vector<uint8_t>& SimPc::Stdout() const { return impl_->stdout_bytes; }
const std::string& SimPc::Stderr() const { return impl_->stderr_text; }
int SimPc::Prompts() const { return impl_->prompts; }
std::size_t SimPc::OutstandingBlocks() const { return impl_->blocks.size(); }
bool SimPc::MouseShown() const { return impl_->mouse_shown; }

bool SimPc::VectorsRestored() const {
  // Before EndProgram there is no second snapshot, so the vectors as they stand now are compared.
  return impl_->vectors_at_end.value_or(impl_->Watched()) == impl_->vectors_at_start;
}

// ---- DOS --------------------------------------------------------------------------------------

platform::DosVersionNumber SimPc::DoDosVersion() { return impl_->version; }
platform::Vector SimPc::DoGetVector(uint8_t number) { return impl_->vectors[number]; }
void SimPc::DoSetVector(uint8_t number, platform::Vector handler) { impl_->vectors[number] = handler; }
platform::DosDate SimPc::DoToday() { return impl_->today; }

void* SimPc::DoAllocate(std::size_t size) {
  if (impl_->heap_faulted) return nullptr;
  // A request for 0 bytes still gets one byte, so it has an address of its own to serve as the key
  // in blocks.
  auto block = std::make_unique<uint8_t[]>(std::max<std::size_t>(size, 1));
  // Read before the move, which leaves block empty.
  void* address = block.get();
  impl_->blocks.emplace(address, std::move(block));
  return address;
}

// Erasing the entry frees the memory and lowers OutstandingBlocks. An address that is not in the
// map, null included, changes nothing.
void SimPc::DoRelease(void* block, std::size_t) { impl_->blocks.erase(block); }

// ---- Mouse, standard output, the end -------------------------------------------------------

bool SimPc::DoMouseReset() {
  // A reset hides the pointer whether or not a mouse is present.
  impl_->mouse_shown = false;
  return impl_->mouse_present;
}
void SimPc::DoMouseShow() { impl_->mouse_shown = true; }
void SimPc::DoMouseHide() { impl_->mouse_shown = false; }

void SimPc::DoStandardOutput(std::span<const uint8_t> bytes) {
  impl_->stdout_bytes.insert(impl_->stdout_bytes.end(), bytes.begin(), bytes.end());
}

// Lines are joined as they come, with no line break added.
void SimPc::DoStandardError(std::string_view line) { impl_->stderr_text += line; }

void SimPc::EndProgram(uint8_t exit_code) {
  impl_->exit_code = exit_code;
  // Taken at this moment, so vectors changed later do not alter what VectorsRestored reports.
  impl_->vectors_at_end = impl_->Watched();
}

}  // namespace dovoze::sim
