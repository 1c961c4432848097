#include "base/interrupt.h"

#include <atomic>

namespace zarn::base {
namespace {

// Written by a signal handler, which may only touch lock-free atomics.
std::atomic<int> caught_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int interrupted() noexcept { return caught_signal.load(); }

void note_interrupt(int signal) noexcept {
  int none = 0;
  caught_signal.compare_exchange_strong(none, signal);
}

int clear_interrupt() noexcept { return caught_signal.exchange(0); }

}  // namespace zarn::base
