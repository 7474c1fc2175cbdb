#include "scan/identity_ahead.h"

#include <new>

#include "scan/header_fields.h"
#include "system/stop.h"

namespace {

// The digests cost several times the rest of a message's walk: this many threads keep ahead of the
// scan (measured in bench/run).
constexpr std::size_t kWorkers = 3;
// Enough for a thread to stay ahead while the scan takes one.
constexpr std::size_t kBatches = 3;

// A thread's walk: the messages of the file from where it stands, as the scan meets them; the text
// of the others' messages is passed over as the scan's walk would read it.
bool FillIdentityBatch(void* context, std::size_t slot) {
  IdentityWorker& ahead = *static_cast<IdentityWorker*>(context);
  IdentityBatch& batch = ahead.batches[slot];
  MessageFile& messages = ahead.messages;
  batch.count = 0;
  while (batch.count < IdentityBatch::kSize && !messages.endReached) {
    ReadBlock(messages);
    const std::uint64_t headerOffset = messages.position - kBlockSize;
    const std::int64_t blockCount = BlockCount(messages.block);
    if (blockCount <= 0) continue;
    const std::int64_t textBlocks = blockCount - 1;
    if (ahead.number++ % ahead.workers != ahead.share) {
      ReadBlocks(messages, textBlocks);
      continue;
    }
    StartMessageIdentity(ahead.identity, messages.block, static_cast<std::size_t>(textBlocks),
                         ahead.wantBlocks);
    ReadMessageText(messages, textBlocks, &ahead.identity, nullptr);
    AheadIdentity& made = batch.made[batch.count++];
    made.headerOffset = headerOffset;
    made.blockCount = blockCount;
    made.identities = EndMessageIdentity(ahead.identity);
  }
  return !messages.endReached;
}

// Opens the thread's reading and starts it; false when either cannot be had.
bool StartIdentityWorker(IdentityWorker& worker, const std::string& path, bool wantBlocks,
                         std::size_t share) {
  // The thread reads plainly into a small window: a reading ahead of its own or a larger window
  // would add to the memory for no gain, as the thread has time to spare.
  try {
    OpenMessageFile(worker.messages, path, MessageReading::kPlainSmall);
    ReadBlock(worker.messages);  // the packet header
    worker.batches.resize(kBatches);
  } catch (const Stop&) {
    return false;  // the scan's own reading decides what becomes of the run
  }
  worker.wantBlocks = wantBlocks;
  worker.share = share;
  worker.workers = kWorkers;
  return StartWorkerThread(worker.thread, kBatches, FillIdentityBatch, &worker) ==
         SystemError::kNone;
}

}  // namespace

void ReadMessageText(MessageFile& messages, std::int64_t textBlocks, MessageIdentity* identity,
                     OriginSearch* search) {
  std::string_view blocks;
  if (textBlocks > 0) blocks = ReadBlockRun(messages, textBlocks);
  if (static_cast<std::int64_t>(blocks.size() / kBlockSize) == textBlocks) {
    if (identity != nullptr) FeedMessageIdentity(*identity, blocks);
    if (search != nullptr) SearchWholeOriginText(*search, blocks);
    return;
  }
  if (search != nullptr) StartOriginSearch(*search);
  for (std::int64_t read = 0;;) {
    if (identity != nullptr) FeedMessageIdentity(*identity, blocks);
    if (search != nullptr) FeedOriginText(*search, blocks);
    read += static_cast<std::int64_t>(blocks.size() / kBlockSize);
    if (messages.endReached) {
      ReadBlocks(messages, textBlocks - read);
      break;
    }
    if (read == textBlocks) break;
    blocks = ReadBlockRun(messages, textBlocks - read);
  }
  if (search != nullptr) EndOriginText(*search);
}

void StartIdentityAhead(IdentityAhead& ahead, const std::string& path, bool wantBlocks) {
  EndIdentityAhead(ahead);
  try {
    for (std::size_t share = 0; share < kWorkers; ++share) {
      ahead.workers.push_back(std::make_unique<IdentityWorker>());
      if (!StartIdentityWorker(*ahead.workers.back(), path, wantBlocks, share)) {
        EndIdentityAhead(ahead);
        return;
      }
    }
  } catch (const std::bad_alloc&) {
    EndIdentityAhead(ahead);
  }
  ahead.turn = 0;
}

bool IdentityAheadRunning(const IdentityAhead& ahead) {
  return !ahead.workers.empty();
}

bool NextAheadIdentity(IdentityAhead& ahead, AheadIdentity& made) {
  if (ahead.workers.empty()) return false;
  IdentityWorker& worker = *ahead.workers[ahead.turn];
  while (!worker.holding || worker.next == worker.batches[worker.slot].count) {
    if (!NextFilledSlot(worker.thread, worker.slot)) {
      worker.holding = false;
      return false;
    }
    worker.holding = true;
    worker.next = 0;
  }
  made = worker.batches[worker.slot].made[worker.next++];
  ahead.turn = ahead.turn + 1 == ahead.workers.size() ? 0 : ahead.turn + 1;
  return true;
}

void EndIdentityAhead(IdentityAhead& ahead) {
  // Each thread is joined as its record goes.
  ahead.workers.clear();
}
