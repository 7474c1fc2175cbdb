// The packet's messages read ahead of the scan by threads (system/worker_thread.h), a batch of
// messages at a time: the text identity's digests cost more than the rest of the scan, and the
// messages depend on nothing but the settings, so several processors read them at once. One thread
// walks the message headers, which only needs each message's block count, and tells where each
// batch begins and ends; the scan posts the batches to the reading threads in turn, takes them back
// in the same order and decides about each message as it would have read it. A batch that a
// thread did not fill, or a walk that a thread did not finish, is read or walked by the scan
// itself, the same way, so the messages are the same whichever reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scan/message_file.h"
#include "scan/scanned_message.h"
#include "system/worker_thread.h"

// Where the walk of a batch's messages begins and where it ended.
struct BatchRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// The walk of the headers, a few batches at a time.
struct WalkedBatches {
  static constexpr std::size_t kBatches = 16;
  BatchRange ranges[kBatches];
  std::size_t count = 0;
  bool last = false;  // the walk reached the end of the file
};

struct HeaderWalk {
  MessageFile messages;
  std::vector<WalkedBatches> walked;
  std::size_t slot = 0;
  std::size_t next = 0;
  bool holding = false;
  WorkerThread thread;  // last, so that it is joined before the rest goes
};

struct MessageBatch {
  // Enough messages to keep a thread busy for a good while against the cost of handing it over.
  static constexpr std::size_t kMessages = 128;
  BatchRange range;
  ScannedMessage made[kMessages];
  std::size_t count = 0;
};

// Reads the batch's messages from the start of its range on, up to its end or the end of the
// file.
void ReadMessageBatch(MessageReader& reader, MessageFile& messages, MessageBatch& batch);

// One thread, with its own reading of the file.
struct MessageWorker {
  MessageFile messages;
  MessageReader reader;
  std::vector<MessageBatch> batches;
  std::uint64_t posted = 0;  // batches posted to it
  std::uint64_t taken = 0;   // and taken back
  WorkerThread thread;       // last, so that it is joined before the rest goes
};

struct MessageAhead {
  // The most reading threads; 0 for as many as the file's size and the machine call for. The scan
  // starts with one and starts another whenever it has to wait for a batch, so that a scan that
  // keeps up with fewer costs the memory of fewer.
  std::size_t threads = 0;
  std::vector<std::unique_ptr<MessageWorker>> workers;  // empty when the scan reads by itself
  std::size_t mostWorkers = 0;
  std::size_t nextWorker = 0;      // the one the next batch is posted to
  std::uint64_t takenAtStart = 0;  // batches to take before a wait may start another
  // The thread of each batch posted and not yet taken, in the file's order: kept for the most
  // batches that may be posted at once.
  std::vector<std::size_t> postedTo;
  HeaderWalk walk;
  std::uint64_t walkedTo = 0;  // where the walk's latest batch ended
  std::uint64_t posted = 0;    // batches walked and posted, all threads together
  std::uint64_t taken = 0;
  bool walkEnded = false;
  bool walkingOwn = false;          // the walking thread stopped: the scan walks on by itself
  MessageBatch* holding = nullptr;  // the batch the scan takes its messages from
  std::size_t next = 0;
  // The scan's own reading, for a batch no thread filled.
  MessageFile ownMessages;
  MessageReader ownReader;
};

// Starts the threads on the message file whose walk has passed its packet header, asking the
// ledger's filter (which must stay as it is until they end) of each message. Nothing is started
// when the file cannot be opened again or no thread can be had.
void StartMessageAhead(MessageAhead& ahead, const std::string& path, const ScanSettings& settings,
                       bool wantBlocks, const Ledger& ledger);

// True while the threads read the messages.
bool MessageAheadRunning(const MessageAhead& ahead);

// The next message read ahead, batches posted as the threads can take them; nullptr when the file
// has ended. The message stays in place until the next call. The scan's own reading, `walk`, walks
// on where the walking thread stopped before the file's end.
ScannedMessage* NextAheadMessage(MessageAhead& ahead, MessageFile& walk);

// Ends and joins the threads.
void EndMessageAhead(MessageAhead& ahead);
