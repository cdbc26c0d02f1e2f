#pragma once
// Whether anything came that the machine must see at its next call (a break, a stop, a new
// size, an ending held back). Raised from a signal handler or another thread; looked at by
// every call into the machine, so that one plain load is all a call pays while nothing comes.
#include <atomic>

namespace dovoze::platform {

class PendingEvents {
 public:
  // Safe in a signal handler: after what it tells of is noted.
  void Raise() { raised_.store(true, std::memory_order_release); }
  bool Raised() const { return raised_.load(std::memory_order_acquire); }
  // Before what was noted is taken: an event that comes meanwhile raises it again.
  void Clear() { raised_.exchange(false, std::memory_order_acq_rel); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler raises it");
  std::atomic<bool> raised_{false};
};

}  // namespace dovoze::platform
