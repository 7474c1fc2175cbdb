// A count that one thread raises and another waits for: batches handed on from a thread to the
// next, and given back. A wait spins a while before it sleeps, since the other thread's next step
// is usually microseconds away, and a sleeping thread costs the one that wakes it a system call.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// A cache line of its own, apart from what either thread writes as it works.
struct alignas(64) HandoffCount {
  std::atomic<std::uint64_t> value{0};
  std::atomic<bool> sleeping{false};
  std::atomic<bool> abandoned{false};  // the raising thread has gone: no wait lasts
  std::mutex lock;
  std::condition_variable changed;
};

// Sets the count, which only grows, and wakes the waiting thread if it sleeps. What was written
// before is seen by the thread that sees the count.
void RaiseCount(HandoffCount& count, std::uint64_t to);

// The count once it is above `than`, or as it stands once the count is abandoned.
std::uint64_t WaitForCountAbove(HandoffCount& count, std::uint64_t than);

// Ends every wait for the count, now and later.
void AbandonCount(HandoffCount& count);

bool CountAbandoned(const HandoffCount& count);
