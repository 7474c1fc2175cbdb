#include "scan/message_ahead.h"

#include <algorithm>
#include <new>

#include "scan/header_fields.h"
#include "system/stop.h"

namespace {

// The threads that read, as many as the machine has processors beside the scan's and the deciding
// thread's: in bench/run twelve left the scan waiting less than eight (W1a 0.16 s against 0.19)
// and thirteen less than twelve (0.143 s against 0.145, W1b 0.145 against 0.150), while fourteen
// on fifteen processors took 0.18; each costs memory (its window, batches and name cache).
constexpr std::size_t kMostWorkers = 13;
// Two batches queued for each thread while the scan takes from the third: with one, a thread woken
// for its next piece was often still at it when the scan came round to it; a fourth gained
// nothing measurable, for the memory of twelve more batches.
constexpr std::size_t kSlots = 3;
// A small file gets fewer threads, and their memory: one for each 512 KiB. A packet of 10,000
// senders (2.5 MB) took 14.5 ms with one for each 2 MiB, and 13.3 ms so.
constexpr std::uint64_t kBytesAThread = std::uint64_t{512} << 10;
// A piece holds about this many messages as long as the ones met so far, so that a batch has room
// for a few longer ones; before any was met, a piece is small.
constexpr std::uint64_t kMessagesAPiece = 96;
constexpr std::uint64_t kFirstPieceBytes = 16 * 1024;
// The batches the scan reads itself: one that the using thread takes from, one handed on to it,
// and one being read.
constexpr std::size_t kOwnBatches = 3;
// Every batch may be handed on at once, and the end after them.
static_assert(kMostWorkers * kSlots + kOwnBatches + 1 <= MessageAhead::kMostHanded);

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A block count of one or more, a date MM-DD-YY and a time HH:MM where a header holds them: a block
// of text seldom has all three in their places.
bool LooksLikeHeader(const char* block) {
  const char* const date = block + kDateField.at;
  const char* const time = block + kTimeField.at;
  return IsDigit(date[0]) && IsDigit(date[1]) && date[2] == '-' && IsDigit(date[3]) &&
         IsDigit(date[4]) && date[5] == '-' && IsDigit(date[6]) && IsDigit(date[7]) &&
         IsDigit(time[0]) && IsDigit(time[1]) && time[2] == ':' && IsDigit(time[3]) &&
         IsDigit(time[4]) && BlockCount(block) >= 1;
}

bool FillMessageBatch(void* context, std::size_t slot) {
  MessageWorker& worker = *static_cast<MessageWorker*>(context);
  ReadPiece(worker.reader, worker.messages, worker.batches[slot]);
  return true;  // the scan ends the thread when it has taken the whole file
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

// The next piece's size, in whole blocks.
std::uint64_t PieceBytes(const MessageAhead& ahead) {
  std::uint64_t bytes = kFirstPieceBytes;
  if (ahead.messagesMet > 0) bytes = ahead.bytesMet / ahead.messagesMet * kMessagesAPiece;
  bytes = std::min(bytes, ahead.mostPieceBytes) / kBlockSize * kBlockSize;
  return std::max<std::uint64_t>(bytes, kBlockSize);
}

// Posts pieces to the threads in turn while they have room for them.
void PostPieces(MessageAhead& ahead) {
  while (ahead.piecedTo < ahead.size) {
    const std::size_t next = ahead.nextWorker < ahead.workers.size() ? ahead.nextWorker : 0;
    MessageWorker& worker = *ahead.workers[next];
    MessageBatch& batch = worker.batches[worker.posted % kSlots];
    // A slot is posted again once it was taken, and given back by whoever used it.
    if (worker.posted >= worker.taken + kSlots || batch.inUse) return;
    batch.start = ahead.piecedTo;
    batch.end = std::min(ahead.size, ahead.piecedTo + PieceBytes(ahead));
    batch.reachTo = batch.end + ahead.farthestPast;
    ahead.piecedTo = batch.end;
    // A thread that stopped gets no posts: the scan reads its pieces when it comes to them.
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

// The next piece in the file's order, and whether its thread read it. When its thread is still at
// it and more threads may be had, one more is started.
MessageBatch& TakePiece(MessageAhead& ahead, bool& read) {
  MessageWorker& worker = *ahead.workers[ahead.postedTo[ahead.taken % ahead.postedTo.size()]];
  // A wait right after the last start, before the threads had their pieces queued, says nothing
  // of whether they keep up.
  if (ahead.workers.size() < ahead.mostWorkers && ahead.taken >= ahead.takenAtStart &&
      WorkerThreadRunning(worker.thread) && !FilledSlotReady(worker.thread)) {
    if (AddMessageWorker(ahead, ahead.ownMessages.path)) {
      ahead.takenAtStart = ahead.posted + ahead.workers.size() * kSlots;
    } else {
      ahead.mostWorkers = ahead.workers.size();
    }
  }
  MessageBatch& batch = worker.batches[worker.taken % kSlots];
  std::size_t slot = 0;
  read = WorkerThreadRunning(worker.thread) && NextFilledSlot(worker.thread, slot);
  // A thread that failed is ended: the scan reads its pieces from now on.
  if (!read) EndWorkerThread(worker.thread);
  ++worker.taken;
  ++ahead.taken;
  return batch;
}

// The messages taken end where the batch stopped.
void TakeMessages(MessageAhead& ahead, const MessageBatch& batch) {
  ahead.readTo = batch.stopped;
  ahead.fileEnded = batch.fileEnded;
  ahead.messagesMet += batch.count;
  ahead.bytesMet += batch.stopped - batch.first;
}

// The batches given back since the last look are free to be filled again.
void FreeGivenBack(MessageAhead& ahead, std::uint64_t givenBack) {
  for (; ahead.freedTo < givenBack; ++ahead.freedTo) {
    ahead.handedBatches[ahead.freedTo % MessageAhead::kMostHanded]->inUse = false;
  }
}

// Waits for the using thread to give a batch back; false once it has gone.
bool WaitForGivenBack(MessageAhead& ahead) {
  FreeGivenBack(ahead, WaitForCountAbove(ahead.givenBack, ahead.freedTo));
  return !CountAbandoned(ahead.givenBack);
}

// A batch of the scan's own that is not in use, made when it is first needed (pieces the threads
// read right need none); nullptr when all are in use.
MessageBatch* FreeOwnBatch(MessageAhead& ahead) {
  for (const auto& own : ahead.ownBatches) {
    if (!own->inUse) return own.get();
  }
  if (ahead.ownBatches.size() == kOwnBatches) return nullptr;
  ahead.ownBatches.push_back(std::make_unique<MessageBatch>());
  return ahead.ownBatches.back().get();
}

// The next batch of messages in the file's order, marked in use; nullptr when the file has ended
// or the using thread has gone.
MessageBatch* NextBatch(MessageAhead& ahead) {
  while (!ahead.fileEnded) {
    FreeGivenBack(ahead, ahead.givenBack.value.load(std::memory_order_acquire));
    if (ahead.ownTo > ahead.readTo) {
      // The rest of a piece, read by the scan from where the messages before it ended.
      MessageBatch* const own = FreeOwnBatch(ahead);
      if (own == nullptr) {
        if (!WaitForGivenBack(ahead)) return nullptr;
        continue;
      }
      own->end = ahead.ownTo;
      ReadMessagesFrom(ahead.ownReader, ahead.ownMessages, *own, ahead.readTo);
      TakeMessages(ahead, *own);
      ++ahead.ownReads;
      own->inUse = true;
      return own;
    }
    PostPieces(ahead);
    if (ahead.taken == ahead.posted) {
      if (ahead.piecedTo >= ahead.size) return nullptr;
      // Every slot of the next thread is in use: the using thread gives one back.
      if (!WaitForGivenBack(ahead)) return nullptr;
      continue;
    }
    bool read = false;
    MessageBatch& batch = TakePiece(ahead, read);
    // A piece within a message taken already holds none of its own.
    if (ahead.readTo >= batch.end) continue;
    if (read && batch.first == ahead.readTo) {
      TakeMessages(ahead, batch);
      ++ahead.piecesRight;
      // A batch that filled up before its piece ended leaves the rest to the scan.
      if (!ahead.fileEnded && ahead.readTo < batch.end) ahead.ownTo = batch.end;
      batch.inUse = true;
      return &batch;
    }
    ahead.ownTo = batch.end;
  }
  return nullptr;
}

}  // namespace

void ReadMessagesFrom(MessageReader& reader, MessageFile& messages, MessageBatch& batch,
                      std::uint64_t from) {
  MoveToBlock(messages, from);
  batch.first = from;
  batch.count = 0;
  while (batch.count < MessageBatch::kMessages && !messages.endReached &&
         messages.position < batch.end) {
    if (batch.reachTo != ~std::uint64_t{0}) {
      const std::uint64_t at = messages.position;
      ReadBlock(messages);
      const std::int64_t blocks = BlockCount(messages.block);
      MoveToBlock(messages, at);
      if (blocks > 0 && (static_cast<std::uint64_t>(blocks) > (batch.reachTo - at) / kBlockSize)) {
        break;
      }
    }
    if (ReadScannedMessage(reader, messages, batch.made[batch.count])) ++batch.count;
  }
  batch.stopped = messages.position;
  batch.fileEnded = messages.endReached;
}

void ReadPiece(MessageReader& reader, MessageFile& messages, MessageBatch& batch) {
  MoveToBlock(messages, batch.start);
  for (std::uint64_t at = batch.start; at < batch.end; at += kBlockSize) {
    ReadBlock(messages);
    if (messages.endReached) break;
    if (LooksLikeHeader(messages.block)) {
      ReadMessagesFrom(reader, messages, batch, at);
      return;
    }
  }
  batch.first = batch.end;
  batch.stopped = batch.end;
  batch.fileEnded = false;
  batch.count = 0;
}

void StartMessageAhead(MessageAhead& ahead, const std::string& path, const ScanSettings& settings,
                       bool wantBlocks, const Ledger& ledger) {
  EndMessageAhead(ahead);
  ahead.piecesRight = 0;
  ahead.ownReads = 0;
  try {
    OpenMessageFile(ahead.ownMessages, path);
    ahead.size = ahead.ownMessages.size;
    // One thread for each few MiB of the file, as the machine has processors beside the scan's and
    // the deciding thread's.
    const std::size_t usable = UsableProcessors();
    ahead.mostWorkers =
        ahead.threads != 0
            ? std::min(ahead.threads, kMostWorkers)
            : std::min<std::uint64_t>(usable <= 3 ? 2 : std::min(usable - 2, kMostWorkers),
                                      1 + ahead.size / kBytesAThread);
    ahead.postedTo.assign(ahead.mostWorkers * kSlots, 0);
    StartMessageReader(ahead.ownReader, settings, wantBlocks, ledger);
    ahead.ownBatches.clear();
    // The messages begin after the packet header.
    ahead.piecedTo = kBlockSize;
    ahead.readTo = kBlockSize;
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

ScannedMessage* NextAheadMessage(MessageAhead& ahead) {
  while (ahead.holding == nullptr || ahead.next == ahead.holding->count) {
    // No other thread uses the batches: the one used up is free at once.
    if (ahead.holding != nullptr) ahead.holding->inUse = false;
    ahead.holding = NextBatch(ahead);
    ahead.next = 0;
    if (ahead.holding == nullptr) return nullptr;
  }
  return &ahead.holding->made[ahead.next++];
}

MessageBatch* TakeAheadBatch(MessageAhead& ahead) {
  return NextBatch(ahead);
}

void HandOnBatch(MessageAhead& ahead, MessageBatch* batch) {
  const std::uint64_t handed = ahead.handed.value.load(std::memory_order_relaxed);
  ahead.handedBatches[handed % MessageAhead::kMostHanded] = batch;
  RaiseCount(ahead.handed, handed + 1);
}

MessageBatch* NextHandedBatch(MessageAhead& ahead) {
  WaitForCountAbove(ahead.handed, ahead.usedTo);
  return ahead.handedBatches[ahead.usedTo++ % MessageAhead::kMostHanded];
}

void GiveBackBatch(MessageAhead& ahead) {
  RaiseCount(ahead.givenBack, ahead.givenBack.value.load(std::memory_order_relaxed) + 1);
}

void AbandonAhead(MessageAhead& ahead) {
  AbandonCount(ahead.givenBack);
}

void EndMessageAhead(MessageAhead& ahead) {
  // Each thread is joined as its record goes.
  ahead.workers.clear();
  ahead.nextWorker = 0;
  ahead.takenAtStart = 0;
  ahead.posted = 0;
  ahead.taken = 0;
  ahead.piecedTo = 0;
  ahead.readTo = 0;
  ahead.ownTo = 0;
  ahead.fileEnded = false;
  ahead.messagesMet = 0;
  ahead.bytesMet = 0;
  ahead.holding = nullptr;
  ahead.next = 0;
  ahead.handed.value = 0;
  ahead.handed.abandoned = false;
  ahead.givenBack.value = 0;
  ahead.givenBack.abandoned = false;
  ahead.freedTo = 0;
  ahead.usedTo = 0;
}
