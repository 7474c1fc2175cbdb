#include "system/worker_thread.h"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

struct WorkerThreadState {
  FillSlot fill = nullptr;
  void* context = nullptr;
  std::size_t slots = 0;
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  // Counted from the first: slots filled by the thread, taken by the caller, given back.
  std::uint64_t filled = 0;
  std::uint64_t taken = 0;
  std::uint64_t givenBack = 0;
  bool waitsForPosts = false;
  std::uint64_t posted = 0;  // slots the caller let the thread fill
  bool done = false;         // the thread filled its last slot or failed
  bool stopping = false;     // the caller ends the thread early
};

namespace {

void Work(WorkerThreadState& state) {
  for (std::uint64_t number = 0;; ++number) {
    {
      std::unique_lock<std::mutex> held(state.lock);
      state.changed.wait(held, [&] {
        // A posted slot is free: the caller posts none it may still be reading.
        return state.stopping || (state.waitsForPosts ? number < state.posted
                                                      : number < state.givenBack + state.slots);
      });
      if (state.stopping) break;
    }
    bool more = false;
    bool good = true;
    // Whatever the filling throws stays on this thread: the caller sees the slots end and does the
    // rest of the work itself.
    try {
      more = state.fill(state.context, static_cast<std::size_t>(number % state.slots));
    } catch (...) {
      good = false;
    }
    {
      const std::lock_guard<std::mutex> held(state.lock);
      if (good) state.filled = number + 1;
    }
    state.changed.notify_all();
    if (!good || !more) break;
  }
  {
    const std::lock_guard<std::mutex> held(state.lock);
    state.done = true;
  }
  state.changed.notify_all();
}

}  // namespace

WorkerThread::WorkerThread() = default;
WorkerThread::WorkerThread(WorkerThread&&) noexcept = default;
WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
  EndWorkerThread(*this);
  state = std::move(other.state);
  return *this;
}
WorkerThread::~WorkerThread() {
  EndWorkerThread(*this);
}

namespace {

SystemError StartThread(WorkerThread& worker, std::size_t slots, FillSlot fill, void* context,
                        bool posted) {
  EndWorkerThread(worker);
  try {
    auto state = std::make_unique<WorkerThreadState>();
    state->waitsForPosts = posted;
    state->fill = fill;
    state->context = context;
    state->slots = slots < 2 ? 2 : slots;
    // The thread takes no signal: they stay the main thread's, as without it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    WorkerThreadState& started = *state;
    try {
      state->thread = std::thread([&started] { Work(started); });
    } catch (const std::system_error&) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      return SystemError::kOutOfMemory;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    worker.state = std::move(state);
  } catch (const std::bad_alloc&) {
    return SystemError::kOutOfMemory;
  }
  return SystemError::kNone;
}

}  // namespace

SystemError StartWorkerThread(WorkerThread& worker, std::size_t slots, FillSlot fill,
                              void* context) {
  return StartThread(worker, slots, fill, context, false);
}

SystemError StartPostedWorkerThread(WorkerThread& worker, std::size_t slots, FillSlot fill,
                                    void* context) {
  return StartThread(worker, slots, fill, context, true);
}

void PostSlot(WorkerThread& worker) {
  WorkerThreadState& state = *worker.state;
  {
    const std::lock_guard<std::mutex> held(state.lock);
    ++state.posted;
  }
  state.changed.notify_all();
}

namespace {

struct PartOfWork {
  void (*work)(void* context, std::size_t part) = nullptr;
  void* context = nullptr;
  std::size_t part = 0;
};

bool FillPartOfWork(void* context, std::size_t) {
  const PartOfWork& part = *static_cast<const PartOfWork*>(context);
  part.work(part.context, part.part);
  return false;
}

}  // namespace

void DoInParts(std::size_t parts, void (*work)(void* context, std::size_t part), void* context) {
  std::vector<PartOfWork> contexts(parts);
  std::vector<WorkerThread> threads(parts);
  std::vector<bool> started(parts, false);
  for (std::size_t p = 1; p < parts; ++p) {
    contexts[p] = PartOfWork{work, context, p};
    started[p] =
        StartWorkerThread(threads[p], 2, FillPartOfWork, &contexts[p]) == SystemError::kNone;
  }
  work(context, 0);
  for (std::size_t p = 1; p < parts; ++p) {
    std::size_t slot = 0;
    const bool done = started[p] && NextFilledSlot(threads[p], slot);
    EndWorkerThread(threads[p]);
    if (!done) work(context, p);
  }
}

std::size_t UsableProcessors() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
  const int count = CPU_COUNT(&usable);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

bool WorkerThreadRunning(const WorkerThread& worker) {
  return worker.state != nullptr;
}

bool NextFilledSlot(WorkerThread& worker, std::size_t& slot) {
  WorkerThreadState& state = *worker.state;
  std::unique_lock<std::mutex> held(state.lock);
  if (state.taken > 0) state.givenBack = state.taken - 1;
  // A thread that fills posted slots waits for posts, not for slots given back.
  if (!state.waitsForPosts) state.changed.notify_all();
  state.changed.wait(held, [&] { return state.filled > state.taken || state.done; });
  if (state.filled == state.taken) return false;
  slot = static_cast<std::size_t>(state.taken % state.slots);
  ++state.taken;
  return true;
}

bool FilledSlotReady(const WorkerThread& worker) {
  WorkerThreadState& state = *worker.state;
  const std::lock_guard<std::mutex> held(state.lock);
  return state.filled > state.taken || state.done;
}

void EndWorkerThread(WorkerThread& worker) {
  if (worker.state == nullptr) return;
  WorkerThreadState& state = *worker.state;
  {
    const std::lock_guard<std::mutex> held(state.lock);
    state.stopping = true;
  }
  state.changed.notify_all();
  state.thread.join();
  worker.state.reset();
}
