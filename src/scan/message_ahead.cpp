#include "scan/message_ahead.h"

#include <algorithm>
#include <new>

#include "scan/header_fields.h"
#include "system/stop.h"

namespace {

// The threads that read: the scan's own work on a message is about an eighth of a thread's (in
// bench/run, 8 threads left the scan waiting for none), and each costs memory (its window, batches
// and name cache).
constexpr std::size_t kMostWorkers = 8;
// Three batches queued for each thread while the scan takes from the fourth: with one, a thread
// woken for its next batch was often still at it when the scan came round to it. Four batches of
// 128 messages take less memory than three of 256, for a few hundredths of the scan's time.
constexpr std::size_t kSlots = 4;
// A small file gets fewer threads, and their memory: one for each 2 MiB.
constexpr std::uint64_t kBytesAThread = std::uint64_t{2} << 20;
// The walk is cheap and its slots small: it keeps far enough ahead that a pause of its thread
// never leaves the scan waiting.
constexpr std::size_t kWalkSlots = 8;
// A batch ends past this many bytes, so that a few long messages keep it short.
constexpr std::uint64_t kBatchBytes = 128 * 1024;

bool FillMessageBatch(void* context, std::size_t slot) {
  MessageWorker& worker = *static_cast<MessageWorker*>(context);
  ReadMessageBatch(worker.reader, worker.messages, worker.batches[slot]);
  return true;  // the scan ends the thread when it has walked the whole file
}

// Opens the thread's reading and starts it; false when either cannot be had.
bool StartMessageWorker(MessageWorker& worker, const std::string& path,
                        const ScanSettings& settings, bool wantBlocks, const Ledger& ledger) {
  try {
    OpenMessageFile(worker.messages, path);
    worker.batches.resize(kSlots);
  } catch (const Stop&) {
    return false;  // the scan's own reading decides what becomes of the run
  }
  StartMessageReader(worker.reader, settings, wantBlocks, ledger);
  return StartPostedWorkerThread(worker.thread, kSlots, FillMessageBatch, &worker) ==
         SystemError::kNone;
}

// Walks the headers of the next batch: up to kMessages messages or past kBatchBytes bytes, as the
// threads' reading meets them.
void WalkBatch(MessageFile& walk, BatchRange& range) {
  range.start = walk.position;
  std::size_t messages = 0;
  while (!walk.endReached && messages < MessageBatch::kMessages &&
         walk.position - range.start < kBatchBytes) {
    ReadBlock(walk);
    const std::int64_t blockCount = BlockCount(walk.block);
    if (blockCount <= 0) continue;
    ++messages;
    ReadBlocks(walk, blockCount - 1);
  }
  range.end = walk.position;
}

bool FillWalkedBatches(void* context, std::size_t slot) {
  HeaderWalk& walk = *static_cast<HeaderWalk*>(context);
  WalkedBatches& walked = walk.walked[slot];
  walked.count = 0;
  // One batch at least, empty when the file ends before it, so that the last slot ends the walk.
  do {
    WalkBatch(walk.messages, walked.ranges[walked.count++]);
  } while (walked.count < WalkedBatches::kBatches && !walk.messages.endReached);
  walked.last = walk.messages.endReached;
  return !walked.last;
}

bool StartHeaderWalk(HeaderWalk& walk, const std::string& path) {
  try {
    OpenMessageFile(walk.messages, path);
    ReadBlock(walk.messages);  // the packet header
    walk.walked.resize(kWalkSlots);
  } catch (const Stop&) {
    return false;
  }
  return StartWorkerThread(walk.thread, kWalkSlots, FillWalkedBatches, &walk) == SystemError::kNone;
}

// The next batch's range from the walking thread; once it has stopped before the end of the file,
// the scan walks on by itself from where the latest range ended.
void NextRange(MessageAhead& ahead, MessageFile& ownWalk, BatchRange& range) {
  HeaderWalk& walk = ahead.walk;
  while (!ahead.walkingOwn) {
    if (walk.holding && walk.next < walk.walked[walk.slot].count) {
      const WalkedBatches& walked = walk.walked[walk.slot];
      range = walked.ranges[walk.next++];
      if (walk.next == walked.count && walked.last) ahead.walkEnded = true;
      return;
    }
    walk.holding = WorkerThreadRunning(walk.thread) && NextFilledSlot(walk.thread, walk.slot);
    walk.next = 0;
    if (!walk.holding) {
      EndWorkerThread(walk.thread);
      MoveToBlock(ownWalk, ahead.walkedTo);
      ahead.walkingOwn = true;
    }
  }
  WalkBatch(ownWalk, range);
  if (ownWalk.endReached) ahead.walkEnded = true;
}

// Posts batches to the threads in turn while they have room for them.
void PostBatches(MessageAhead& ahead, MessageFile& ownWalk) {
  while (!ahead.walkEnded) {
    const std::size_t next = ahead.nextWorker < ahead.workers.size() ? ahead.nextWorker : 0;
    MessageWorker& worker = *ahead.workers[next];
    // The slot held by the scan is never posted again.
    if (worker.posted >= worker.taken + kSlots - 1) return;
    BatchRange& range = worker.batches[worker.posted % kSlots].range;
    NextRange(ahead, ownWalk, range);
    ahead.walkedTo = range.end;
    // A thread that stopped gets no posts: the scan reads its batches when it comes to them.
    if (WorkerThreadRunning(worker.thread)) PostSlot(worker.thread);
    ++worker.posted;
    ahead.postedTo[ahead.posted % ahead.postedTo.size()] = next;
    ++ahead.posted;
    ahead.nextWorker = next + 1;
  }
}

// Starts one more reading thread; false when none can be had.
bool AddMessageWorker(MessageAhead& ahead, const std::string& path) {
  try {
    auto worker = std::make_unique<MessageWorker>();
    if (!StartMessageWorker(*worker, path, *ahead.ownReader.settings, ahead.ownReader.wantBlocks,
                            *ahead.ownReader.ledger)) {
      return false;
    }
    ahead.workers.push_back(std::move(worker));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The next batch in the file's order, read by the scan itself when its thread did not fill it.
// When its thread is still at it and more threads may be had, one more is started.
MessageBatch* TakeBatch(MessageAhead& ahead) {
  MessageWorker& worker = *ahead.workers[ahead.postedTo[ahead.taken % ahead.postedTo.size()]];
  // A wait right after the last start, before the threads had their batches queued, says
  // nothing of whether they keep up.
  if (ahead.workers.size() < ahead.mostWorkers && ahead.taken >= ahead.takenAtStart &&
      WorkerThreadRunning(worker.thread) && !FilledSlotReady(worker.thread)) {
    if (AddMessageWorker(ahead, ahead.ownMessages.path)) {
      ahead.takenAtStart = ahead.posted + ahead.workers.size() * (kSlots - 1);
    } else {
      ahead.mostWorkers = ahead.workers.size();
    }
  }
  MessageBatch& batch = worker.batches[worker.taken % kSlots];
  std::size_t slot = 0;
  if (WorkerThreadRunning(worker.thread) && !NextFilledSlot(worker.thread, slot)) {
    EndWorkerThread(worker.thread);  // it failed: the scan reads its batches from now on
  }
  if (!WorkerThreadRunning(worker.thread)) {
    ReadMessageBatch(ahead.ownReader, ahead.ownMessages, batch);
  }
  ++worker.taken;
  ++ahead.taken;
  return &batch;
}

}  // namespace

void ReadMessageBatch(MessageReader& reader, MessageFile& messages, MessageBatch& batch) {
  MoveToBlock(messages, batch.range.start);
  batch.count = 0;
  while (batch.count < MessageBatch::kMessages && !messages.endReached &&
         messages.position < batch.range.end) {
    if (ReadScannedMessage(reader, messages, batch.made[batch.count])) ++batch.count;
  }
}

void StartMessageAhead(MessageAhead& ahead, const std::string& path, const ScanSettings& settings,
                       bool wantBlocks, const Ledger& ledger) {
  EndMessageAhead(ahead);
  try {
    OpenMessageFile(ahead.ownMessages, path);
    // One thread for each few MiB of the file, as the machine has processors beside the scan's.
    const std::size_t usable = UsableProcessors();
    ahead.mostWorkers =
        ahead.threads != 0
            ? ahead.threads
            : std::min<std::uint64_t>(usable <= 2 ? 2 : std::min(usable - 1, kMostWorkers),
                                      1 + ahead.ownMessages.size / kBytesAThread);
    ahead.postedTo.assign(ahead.mostWorkers * (kSlots - 1), 0);
    StartMessageReader(ahead.ownReader, settings, wantBlocks, ledger);
    if (!StartHeaderWalk(ahead.walk, path)) return;
    ahead.walkedTo = kBlockSize;
    if (!AddMessageWorker(ahead, path)) EndMessageAhead(ahead);
  } catch (const std::bad_alloc&) {
    EndMessageAhead(ahead);
  } catch (const Stop&) {
    EndMessageAhead(ahead);
  }
}

bool MessageAheadRunning(const MessageAhead& ahead) {
  return !ahead.workers.empty();
}

ScannedMessage* NextAheadMessage(MessageAhead& ahead, MessageFile& walk) {
  while (ahead.holding == nullptr || ahead.next == ahead.holding->count) {
    PostBatches(ahead, walk);
    if (ahead.taken == ahead.posted) return nullptr;
    ahead.holding = TakeBatch(ahead);
    ahead.next = 0;
  }
  return &ahead.holding->made[ahead.next++];
}

void EndMessageAhead(MessageAhead& ahead) {
  // Each thread is joined as its record goes.
  ahead.workers.clear();
  ahead.nextWorker = 0;
  ahead.takenAtStart = 0;
  EndWorkerThread(ahead.walk.thread);
  ahead.walk.holding = false;
  ahead.walkingOwn = false;
  ahead.posted = 0;
  ahead.taken = 0;
  ahead.walkEnded = false;
  ahead.holding = nullptr;
  ahead.next = 0;
}
