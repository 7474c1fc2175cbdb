// The packet's messages read ahead of the scan by threads (system/worker_thread.h), a piece of the
// file at a time: the text identity's digests cost more than the rest of the scan, and the messages
// depend on nothing but the settings, so several processors read them at once.
//
// The scan cuts the file into pieces of a few dozen KiB and posts them to the reading threads in
// turn. A thread cannot know where the first message of its piece begins, which only the walk of
// every header before it tells, so it takes the first block of the piece that looks like a header
// (a block count, a date and a time where they belong) and reads the messages from there, every
// one that begins within the piece. The scan takes the pieces back in the file's order and knows
// where the messages before each piece ended: a piece whose first message begins exactly there is
// right from that message on, as each message's block count tells where the next begins; any
// other (a guess that fell on a block of text, a thread that stopped) is read by the scan itself
// from where the messages before it ended. So the messages are the same, in the same order, as
// when the scan reads them all, whoever read them, and the file is read once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "scan/message_file.h"
#include "scan/scanned_message.h"
#include "system/handoff_count.h"
#include "system/worker_thread.h"

struct MessageBatch {
  // Enough messages to keep a thread busy for a good while against the cost of handing it over.
  static constexpr std::size_t kMessages = 128;
  // The piece: the messages that begin from `start` on and before `end`, as far as they fit.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  // A thread stops before a message that would reach past this, and leaves it to the scan: a block
  // of text taken for a header may claim any length, and a thread reads no more than its piece and
  // this much after it. The scan's own reading has no such bound.
  std::uint64_t reachTo = ~std::uint64_t{0};
  std::uint64_t first = 0;    // where the first message read began
  std::uint64_t stopped = 0;  // where the reading stopped: past the last message read
  bool fileEnded = false;     // the reading met the end of the file
  ScannedMessage made[kMessages];
  std::size_t count = 0;
  // Taken and not given back: the batch is not filled again. Only the thread that takes the
  // batches reads and writes it.
  bool inUse = false;
  // What the thread that decides the messages hands on with them (scan/packet_scan.h): how many
  // it decided, from the first, what stopped it there, and the warnings it met, each to be said
  // before the message it was met in.
  std::size_t decided = 0;
  std::exception_ptr stop;
  std::vector<std::string> reports;
  std::vector<std::size_t> reportedAt;
};

// Reads the messages that begin from `from` on, before the batch's end, as far as they fit and
// reach no farther than the batch's reachTo.
void ReadMessagesFrom(MessageReader& reader, MessageFile& messages, MessageBatch& batch,
                      std::uint64_t from);
// Reads the batch's piece from its first block that looks like a message header; a piece with
// none reads nothing and begins past its end.
void ReadPiece(MessageReader& reader, MessageFile& messages, MessageBatch& batch);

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
  // The most reading threads, thirteen at most; 0 for as many as the file's size and the machine
  // call for. The scan starts with one and starts another whenever it has to wait for a batch, so
  // that a scan that keeps up with fewer costs the memory of fewer.
  std::size_t threads = 0;
  // The largest piece; the pieces are sized to hold about a batch's messages, as the messages met
  // so far are long, within it.
  std::uint64_t mostPieceBytes = 128 * 1024;
  // How far past its piece a message read by a thread may reach.
  std::uint64_t farthestPast = std::uint64_t{1} << 20;
  std::vector<std::unique_ptr<MessageWorker>> workers;  // empty when the scan reads by itself
  std::size_t mostWorkers = 0;
  std::size_t nextWorker = 0;      // the one the next batch is posted to
  std::uint64_t takenAtStart = 0;  // batches to take before a wait may start another
  // The thread of each batch posted and not yet taken, in the file's order: kept for the most
  // batches that may be posted at once.
  std::vector<std::size_t> postedTo;
  std::uint64_t size = 0;      // the file's
  std::uint64_t piecedTo = 0;  // where the next piece begins
  std::uint64_t posted = 0;    // pieces posted, all threads together
  std::uint64_t taken = 0;
  std::uint64_t readTo = 0;       // where the messages taken so far end: the next one begins there
  std::uint64_t ownTo = 0;        // the end of a piece the scan reads itself from readTo on
  bool fileEnded = false;         // the messages taken met the end of the file
  std::uint64_t messagesMet = 0;  // in the pieces taken, for their size
  std::uint64_t bytesMet = 0;
  // Since the start, kept after the end: pieces taken as their threads read them, and batches the
  // scan read itself.
  std::uint64_t piecesRight = 0;
  std::uint64_t ownReads = 0;
  MessageBatch* holding = nullptr;  // the batch NextAheadMessage takes its messages from
  std::size_t next = 0;
  // The scan's own reading, for the pieces no thread read right, into batches of its own.
  MessageFile ownMessages;
  MessageReader ownReader;
  std::vector<std::unique_ptr<MessageBatch>> ownBatches;
  // The batches taken are handed on, in order, to a thread that uses them and gives them back in
  // the same order; a batch is filled again only once it was given back.
  static constexpr std::size_t kMostHanded = 64;  // more than all the batches and the end
  MessageBatch* handedBatches[kMostHanded] = {};
  HandoffCount handed;     // batches handed on, the end (a null batch) included
  HandoffCount givenBack;  // batches given back
  // Each thread's own count on a cache line of its own.
  alignas(64) std::uint64_t freedTo = 0;  // batches given back that the taking thread has freed
  alignas(64) std::uint64_t usedTo = 0;   // batches the using thread has taken from the hand-over
};

// Starts the threads on the message file, asking the ledger's filter (which must stay as it is
// until they end) of each message. Nothing is started when the file cannot be opened again or no
// thread can be had.
void StartMessageAhead(MessageAhead& ahead, const std::string& path, const ScanSettings& settings,
                       bool wantBlocks, const Ledger& ledger);

// True while the threads read the messages.
bool MessageAheadRunning(const MessageAhead& ahead);

// The next message, in the file's order, pieces posted as the threads can take them; nullptr when
// the file has ended. The message stays in place until the next call.
ScannedMessage* NextAheadMessage(MessageAhead& ahead);

// The same a batch at a time, for a thread that hands the batches on (HandOnBatch) instead of
// using them itself: it waits for batches given back when every one is in use; nullptr when the
// file has ended or the using thread has gone (AbandonAhead).
MessageBatch* TakeAheadBatch(MessageAhead& ahead);
// Hands the batch on to the using thread; nullptr says that the file has ended.
void HandOnBatch(MessageAhead& ahead, MessageBatch* batch);
// On the using thread: the next batch handed on, waiting for it; nullptr at the end.
MessageBatch* NextHandedBatch(MessageAhead& ahead);
// On the using thread: the oldest batch it took is given back.
void GiveBackBatch(MessageAhead& ahead);
// On the using thread: it takes no more batches, and the taking thread waits no more for them.
void AbandonAhead(MessageAhead& ahead);

// Ends and joins the threads.
void EndMessageAhead(MessageAhead& ahead);
