/*
 * Plays the scripted keys to the program and records the tones it sounds, with all state in the
 * shared Impl. DoKeyWaiting looks at the front of the queue and DoReadKey takes it; a queued break
 * runs the handler at 1Bh when either first meets it. Key checks, reads, idles and delays count
 * toward one limit, and a read or idle on an empty queue throws RunStopped, so a program stuck in
 * a wait loop still ends.
 */
#include <string>

#include "platform/sim/sim_impl.h"

namespace dovoze::sim {

namespace {

using platform::kTimerHertz;
constexpr uint16_t kBreakKey = platform::kCtrlBreakCode;

}  // namespace

// ---- The script -------------------------------------------------------------------------------

void SimPc::QueueKey(uint16_t code) { impl_->keys.push_back(KeyEntry{false, code}); }
void SimPc::QueueBreak() { impl_->keys.push_back(KeyEntry{true, kBreakKey}); }

void SimPc::BreakDuringBeep(int nth) {
  // The count runs over all tones since the machine was made, from 1, so 0 matches none.
  impl_->break_during_tone = nth;
  impl_->break_during_tone_done = false;
}

uint64_t SimPc::KeyReads() const { return impl_->key_reads; }
const std::vector<Tone>& SimPc::Tones() const { return impl_->tones; }

// ---- Ctrl-Break and the bounds of a run ----------------------------------------------------

// The handler at 1Bh runs at the moment of the press, with whatever the program has set then.
void SimPc::Impl::PressBreak() {
  if (platform::Vector handler = vectors[platform::vectors::kCtrlBreak]) handler->Interrupt(0);
}

void SimPc::Impl::CountKeyRead() {
  // Call 100000 still passes; call 100001 throws.
  if (++key_reads > kMostKeyReads) throw RunStopped{"more than 100000 key reads or waits"};
}

void SimPc::Impl::OutOfKeys() const {
  throw RunStopped{"ran out of keys at row " + std::to_string(platform::ScreenPosition::FromBios(cursor).row)};
}

// ---- Keyboard BIOS ----------------------------------------------------------------------------

bool SimPc::DoKeyWaiting() {
  impl_->CountKeyRead();
  if (impl_->keys.empty()) return false;
  KeyEntry& head = impl_->keys.front();
  if (head.is_break) {
    impl_->PressBreak();
    // The entry stays queued as a plain key, so the DoReadKey that takes it does not run the
    // handler a second time.
    head = KeyEntry{false, kBreakKey};
  }
  return true;
}

uint16_t SimPc::DoReadKey() {
  impl_->CountKeyRead();
  if (impl_->keys.empty()) impl_->OutOfKeys();
  // A copy, because the entry leaves the queue before the handler runs.
  KeyEntry head = impl_->keys.front();
  impl_->keys.pop_front();
  if (head.is_break) impl_->PressBreak();
  return head.code;
}

void SimPc::DoFlushKeys() { impl_->keys.clear(); }

void SimPc::DoIdle() {
  impl_->CountKeyRead();
  if (impl_->keys.empty()) impl_->OutOfKeys();
}

uint8_t SimPc::DoShiftFlags() { return impl_->shift_flags; }
void SimPc::DoSetShiftFlags(uint8_t flags) { impl_->shift_flags = flags; }

// ---- Speaker and time -------------------------------------------------------------------------

void SimPc::DoSpeakerOn(uint16_t divisor) {
  uint32_t counts = divisor == 0 ? 0x10000 : divisor;  // the timer counts 0 as 65536
  impl_->speaker_on = true;
  ++impl_->tones_started;
  impl_->tones.push_back(Tone{kTimerHertz / counts, 0});
}

void SimPc::DoSpeakerOff() { impl_->speaker_on = false; }

// Only waits move the clock, so a tone lasts the waits made while it sounds.
void SimPc::DoDelay(uint16_t milliseconds) {
  impl_->CountKeyRead();
  // The press comes in the first delay made while the nth tone sounds; the done flag keeps further
  // delays in that tone from pressing again.
  if (impl_->speaker_on && impl_->tones_started == impl_->break_during_tone && !impl_->break_during_tone_done) {
    impl_->break_during_tone_done = true;
    impl_->PressBreak();
    // In front of the script, so the program reads the break before any key still queued.
    impl_->keys.push_front(KeyEntry{false, kBreakKey});
  }
  impl_->clock_ms += milliseconds;
  // The speaker is on only after DoSpeakerOn has added a tone, so back() has an element.
  if (impl_->speaker_on) impl_->tones.back().milliseconds += milliseconds;
}

void SimPc::DoBell() {}

}  // namespace dovoze::sim
