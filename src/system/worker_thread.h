// A thread that fills the slots of a ring one after another, ahead of the caller, who takes them in
// the same order: the work of the next slots runs on another processor while the caller uses the
// last. The slots are the caller's own records; the thread only says which to fill and when. The
// thread waits whenever every slot is filled and not yet given back.
#pragma once

#include <cstddef>
#include <memory>

#include "system/files.h"

struct WorkerThreadState;  // the thread and its lock

// Owns the thread: going out of scope, a stop included, ends and joins it.
struct WorkerThread {
  std::unique_ptr<WorkerThreadState> state;
  WorkerThread();
  WorkerThread(WorkerThread&&) noexcept;
  WorkerThread& operator=(WorkerThread&&) noexcept;
  ~WorkerThread();
};

// Fills the slot, on the thread; false when it was the last (it is handed over all the same). An
// exception ends the filling: the slot it was thrown in is not handed over.
using FillSlot = bool (*)(void* context, std::size_t slot);

// Starts filling slots 0, 1, ... `slots` - 1, 0, 1, ... (at least 2 slots). Nothing is started and
// what failed is returned when the thread cannot be had.
[[nodiscard]] SystemError StartWorkerThread(WorkerThread& worker, std::size_t slots, FillSlot fill,
                                            void* context);

// The same, with slots the thread fills only once the caller has posted them, in order: the caller
// writes what a slot is to hold before posting it. The caller may post a slot while the slot's
// number is below the number of slots taken plus `slots`, and once nothing reads what the slot
// held: the thread fills it anew.
[[nodiscard]] SystemError StartPostedWorkerThread(WorkerThread& worker, std::size_t slots,
                                                  FillSlot fill, void* context);
// Lets the thread fill the next slot; the thread must be running.
void PostSlot(WorkerThread& worker);

// Runs work(context, part) for every part from 0 to parts - 1: the later parts on threads, the
// first on this one; a part whose thread could not be had, or threw there, is run here after it
// (what it throws then goes to the caller).
void DoInParts(std::size_t parts, void (*work)(void* context, std::size_t part), void* context);

// How many threads the process may have running at once: the processors it may use.
std::size_t UsableProcessors();

// True while a thread was started and not yet ended.
bool WorkerThreadRunning(const WorkerThread& worker);

// The next filled slot, waiting for it; the slot the previous call returned is given back. False
// when the filling ended with no slot after the ones returned.
bool NextFilledSlot(WorkerThread& worker, std::size_t& slot);

// True when NextFilledSlot would return at once, without waiting for the thread.
bool FilledSlotReady(const WorkerThread& worker);

// Ends and joins the thread; nothing when none runs.
void EndWorkerThread(WorkerThread& worker);
