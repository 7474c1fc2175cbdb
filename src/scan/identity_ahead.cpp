#include "scan/identity_ahead.h"

#include "scan/header_fields.h"
#include "system/stop.h"

namespace {

// Enough for the thread to stay ahead while the scan takes one.
constexpr std::size_t kBatches = 4;

// The thread's walk: the messages of the file from where it stands, as the scan meets them.
bool FillIdentityBatch(void* context, std::size_t slot) {
  IdentityAhead& ahead = *static_cast<IdentityAhead*>(context);
  IdentityBatch& batch = ahead.batches[slot];
  MessageFile& messages = ahead.messages;
  batch.count = 0;
  while (batch.count < IdentityBatch::kSize && !messages.endReached) {
    ReadBlock(messages);
    const std::uint64_t headerOffset = messages.position - kBlockSize;
    const std::int64_t blockCount = BlockCount(messages.block);
    if (blockCount <= 0) continue;
    const std::int64_t textBlocks = blockCount - 1;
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
  // The thread reads plainly into its one window: a reading ahead of its own would double the
  // memory of the reading for no gain, as the thread has time to spare.
  try {
    OpenMessageFile(ahead.messages, path, MessageReading::kPlain);
    ReadBlock(ahead.messages);  // the packet header
    ahead.batches.resize(kBatches);
  } catch (const Stop&) {
    return;  // the scan's own reading decides what becomes of the run
  }
  ahead.wantBlocks = wantBlocks;
  ahead.holding = false;
  ahead.next = 0;
  if (StartWorkerThread(ahead.worker, kBatches, FillIdentityBatch, &ahead) != SystemError::kNone) {
    EndWorkerThread(ahead.worker);
  }
}

bool IdentityAheadRunning(const IdentityAhead& ahead) {
  return WorkerThreadRunning(ahead.worker);
}

bool NextAheadIdentity(IdentityAhead& ahead, AheadIdentity& made) {
  if (!WorkerThreadRunning(ahead.worker)) return false;
  while (!ahead.holding || ahead.next == ahead.batches[ahead.slot].count) {
    if (!NextFilledSlot(ahead.worker, ahead.slot)) {
      ahead.holding = false;
      return false;
    }
    ahead.holding = true;
    ahead.next = 0;
  }
  made = ahead.batches[ahead.slot].made[ahead.next++];
  return true;
}

const AheadIdentity* PeekAheadIdentity(const IdentityAhead& ahead) {
  if (!ahead.holding || ahead.next == ahead.batches[ahead.slot].count) return nullptr;
  return &ahead.batches[ahead.slot].made[ahead.next];
}

void EndIdentityAhead(IdentityAhead& ahead) {
  EndWorkerThread(ahead.worker);
  ahead.holding = false;
}
