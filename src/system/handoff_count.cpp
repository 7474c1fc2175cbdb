#include "system/handoff_count.h"

namespace {

// About 50 microseconds on the machines measured: longer than the other thread's step in the
// scan, shorter than the time a woken thread takes to run.
constexpr int kSpins = 2000;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void RaiseCount(HandoffCount& count, std::uint64_t to) {
  count.value.store(to, std::memory_order_seq_cst);
  // The waiter says it sleeps before it looks at the count a last time, the raiser raises it before
  // it looks whether the waiter sleeps: one of them sees the other.
  if (count.sleeping.load(std::memory_order_seq_cst)) {
    { const std::lock_guard<std::mutex> held(count.lock); }
    count.changed.notify_one();
  }
}

std::uint64_t WaitForCountAbove(HandoffCount& count, std::uint64_t than) {
  for (int spin = 0; spin < kSpins; ++spin) {
    const std::uint64_t value = count.value.load(std::memory_order_acquire);
    if (value > than || count.abandoned.load(std::memory_order_acquire)) return value;
    Pause();
  }
  std::unique_lock<std::mutex> held(count.lock);
  count.sleeping.store(true, std::memory_order_seq_cst);
  std::uint64_t value = 0;
  count.changed.wait(held, [&] {
    value = count.value.load(std::memory_order_seq_cst);
    return value > than || count.abandoned.load(std::memory_order_seq_cst);
  });
  count.sleeping.store(false, std::memory_order_relaxed);
  return value;
}

void AbandonCount(HandoffCount& count) {
  {
    const std::lock_guard<std::mutex> held(count.lock);
    count.abandoned.store(true, std::memory_order_seq_cst);
  }
  count.changed.notify_all();
}

bool CountAbandoned(const HandoffCount& count) {
  return count.abandoned.load(std::memory_order_acquire);
}
