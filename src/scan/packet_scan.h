// The scan of a packet's message file, message by message: a message the ledger counted before is
// passed over; every other sender with an address is added to the table. The scan stops whenever
// the table is full, so that the run saves it and scans on.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "ledger/ledger.h"
#include "people/folx.h"
#include "people/person_record.h"
#include "scan/headers_file.h"
#include "scan/message_ahead.h"
#include "scan/message_decision.h"
#include "scan/message_file.h"
#include "scan/run_counters.h"
#include "scan/scan_settings.h"
#include "scan/scanned_message.h"
#include "system/worker_thread.h"

// The thread that decides the messages the reading threads read (scan/message_decision.h), ahead
// of the scan: the ledger's lookups and records cost as much as the table's part, which the scan
// keeps. Going, a stop included, it tells the thread that no more batches will be given back, and
// joins it.
struct DecidingThread {
  MessageAhead* ahead = nullptr;
  WorkerThread thread;
  DecidingThread() = default;
  DecidingThread(const DecidingThread&) = delete;
  DecidingThread& operator=(const DecidingThread&) = delete;
  ~DecidingThread();
};

// Where the scan of one packet stands. It holds its files open and must stay in place once
// started.
struct PacketScan {
  const ScanSettings* settings = nullptr;
  bool fromHeaders = false;
  MessageFile messages;  // the scan's own reading: the walk of the headers, or every message
  HeadersFile headers;
  MessageReader reader;
  ScannedMessage read;  // the message the scan read itself
  // What the scan writes at every message, on cache lines apart from the deciding thread's: the
  // counts of the summary and, while the threads read ahead, the batch it takes its messages from.
  alignas(64) RunCounters counters;
  MessageBatch* holding = nullptr;
  std::size_t next = 0;
  std::size_t nextReport = 0;
  alignas(64) MessageAhead ahead;  // not running when the scan reads the messages itself
  // While the threads read ahead: the deciding thread's ledger, its warnings not yet handed on and
  // what stopped it between batches.
  alignas(64) Ledger* ledger = nullptr;
  std::vector<std::string> heldReports;
  std::exception_ptr stoppedBetween;
  DecidingThread deciding;  // last, so that it is joined before the rest goes
};

// Who reads the messages: threads ahead of the scan (scan/message_ahead.h) with one more that
// decides them, or the scan itself, the reference the threads are tested against and what is left
// without them.
enum class ScanReading : std::uint8_t { kAhead, kInScan };

// Opens the message file and, with addresses from HEADERS.DAT, headersPath (a missing file holds
// no address), and readies the ledger's lookups for the file's size.
void StartPacketScan(PacketScan& scan, const ScanSettings& settings,
                     const std::string& messagesPath, const std::string& headersPath,
                     Ledger& ledger, ScanReading reading = ScanReading::kAhead);

// True while threads read and decide the messages ahead of the scan.
bool ScanReadsAhead(const PacketScan& scan);

// Scans on: true when the table has become full (it holds 500 people) and is to be saved before
// the scan goes on, false when the file has ended.
bool ScanUntilTableFull(PacketScan& scan, Folx& folx, Ledger& ledger);
