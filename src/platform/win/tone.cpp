/*
 * Plays one tone at a time on a worker thread: On sets the frequency, Sound starts a beep, and a
 * manual-reset event reports its end.
 */
#include "platform/win/tone.h"

namespace dovoze::win {
namespace {

constexpr uint32_t kTimerHertz = 1193180;
// What the beep call can sound; the speaker's own range goes below and above it.
constexpr uint32_t kLowestHertz = 37;
constexpr uint32_t kHighestHertz = 32767;

}  // namespace

Tone::Tone() : done_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

Tone::~Tone() {
  Finish();
  if (done_ != nullptr) CloseHandle(done_);
}

void Tone::On(uint16_t divisor) {
  // Joined before the flags are cleared, so a late failure of the old tone is not charged to the
  // new one.
  Finish();
  // Divisor 1193 gives 1000 Hz; 0 gives 18, which Sound leaves silent.
  hertz_ = kTimerHertz / (divisor == 0 ? 65536u : divisor);
  failure_told_ = false;
  failed_ = false;
}

void Tone::Off() { hertz_ = 0; }

void Tone::Sound(uint16_t milliseconds) {
  // Assigning to a thread that is still joinable would terminate the program.
  Finish();
  if (hertz_ < kLowestHertz || hertz_ > kHighestHertz || milliseconds == 0 || done_ == nullptr) return;
  ResetEvent(done_);
  // Copied because Off may change hertz_ while the thread runs.
  const DWORD hertz = hertz_;
  sounding_ = std::thread([this, hertz, milliseconds] {
    if (!Beep(hertz, milliseconds)) failed_ = true;
    SetEvent(done_);
  });
}

bool Tone::TakeFailure() {
  if (!failed_ || failure_told_) return false;
  failure_told_ = true;
  return true;
}

void Tone::Finish() {
  if (sounding_.joinable()) sounding_.join();
}

}  // namespace dovoze::win
