// The identities of a packet's messages made ahead of the scan by threads
// (system/worker_thread.h), each walking the message file as the scan does, through a reading of
// its own: the digests of the text cost more than the rest of the scan, so they run on other
// processors. The scan takes the identities in the file's order and makes a message's identity
// itself, as it does when the threads cannot be started, whenever they have none for it (one ended
// or stopped) or one for another message (the file changed under the readings): the identities
// are the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scan/message_file.h"
#include "scan/message_identity.h"
#include "scan/origin_finder.h"
#include "system/worker_thread.h"

// Reads the message's text blocks in order into its identity and the origin search, each when
// given: whole, when they lie together in the file's window, otherwise piece by piece; past the end
// of the file the rest is passed over, as the walk of the blocks always does. The last block read
// is the final block.
void ReadMessageText(MessageFile& messages, std::int64_t textBlocks, MessageIdentity* identity,
                     OriginSearch* search);

// The identities of the message whose header block begins at headerOffset.
struct AheadIdentity {
  std::uint64_t headerOffset = 0;
  std::int64_t blockCount = 0;
  MessageIdentities identities;
};

struct IdentityBatch {
  static constexpr std::size_t kSize = 64;  // a handing over for each few dozen messages
  AheadIdentity made[kSize];
  std::size_t count = 0;
};

// One thread: it walks every message and makes the identities of its share of them, the messages
// whose number (counted from 0 among those with a positive block count) leaves `share` when
// divided by the number of threads.
struct IdentityWorker {
  // The thread's own.
  MessageFile messages;
  MessageIdentity identity;
  bool wantBlocks = false;
  std::size_t share = 0;
  std::size_t workers = 1;
  std::uint64_t number = 0;  // of the next message
  std::vector<IdentityBatch> batches;
  // The scan's: the batch it takes from and the next identity there.
  std::size_t slot = 0;
  std::size_t next = 0;
  bool holding = false;
  WorkerThread thread;  // last, so that it is joined before the rest goes
};

// The threads, which the scan takes from in turn.
struct IdentityAhead {
  std::vector<std::unique_ptr<IdentityWorker>> workers;  // empty when none runs
  std::size_t turn = 0;
};

// Starts the threads on the message file, its packet header passed over; with wantBlocks the
// identities of whole text blocks are made too. Nothing is started when the file cannot be opened
// again or a thread cannot be had.
void StartIdentityAhead(IdentityAhead& ahead, const std::string& path, bool wantBlocks);

// True while the threads' identities are taken.
bool IdentityAheadRunning(const IdentityAhead& ahead);

// The next message's identities, waiting for them; false when the threads have no more.
bool NextAheadIdentity(IdentityAhead& ahead, AheadIdentity& made);

// Ends and joins the threads; the scan makes the identities itself from then on.
void EndIdentityAhead(IdentityAhead& ahead);
