#include "scan/packet_scan.h"

#include <exception>

#include "system/stop.h"
#include "system/terminal.h"

namespace {

// Lookups are started this many messages ahead, so that the filters' memory is on its way while
// the messages before are decided.
constexpr std::size_t kPrefetchAhead = 4;

HeadersFile* AddressesFromHeaders(PacketScan& scan) {
  return scan.fromHeaders ? &scan.headers : nullptr;
}

// The warnings met so far go with the batch, to be said before its message `at`.
void HandOnReports(PacketScan& scan, MessageBatch& batch, std::size_t at) {
  for (std::string& report : scan.heldReports) {
    batch.reports.push_back(std::move(report));
    batch.reportedAt.push_back(at);
  }
  scan.heldReports.clear();
}

// The deciding thread: it takes the batches in the file's order, decides their messages and hands
// them on to the scan. What stops it is handed on with the messages decided before, for the scan
// to meet in its place, and the warnings wait for their messages' turn; so the console, the
// counts and the stops are those of one thread reading alone.
bool DecideAhead(void* context, std::size_t) {
  PacketScan& scan = *static_cast<PacketScan*>(context);
  Ledger& ledger = *scan.ledger;
  HoldReportsOnThisThread(&scan.heldReports);
  MessageBatch* batch = nullptr;
  try {
    while ((batch = TakeAheadBatch(scan.ahead)) != nullptr) {
      batch->decided = 0;
      batch->stop = nullptr;
      batch->reports.clear();
      batch->reportedAt.clear();
      HandOnReports(scan, *batch, 0);
      for (std::size_t i = 0; i < batch->count; ++i) {
        if (i + kPrefetchAhead < batch->count) {
          PrefetchIdentity(ledger, batch->made[i + kPrefetchAhead].identities.text);
        }
        DecideMessage(ledger, AddressesFromHeaders(scan), scan.settings->maxZone, batch->made[i]);
        if (!scan.heldReports.empty()) HandOnReports(scan, *batch, i);
        batch->decided = i + 1;
      }
      MessageBatch* const decided = batch;
      batch = nullptr;
      HandOnBatch(scan.ahead, decided);
    }
    HandOnBatch(scan.ahead, nullptr);
  } catch (...) {
    // Met while deciding a batch, the stop goes with it; met between batches, after them all.
    if (batch != nullptr) {
      batch->stop = std::current_exception();
      HandOnReports(scan, *batch, batch->decided);
    } else {
      scan.stoppedBetween = std::current_exception();
    }
    HandOnBatch(scan.ahead, batch);
  }
  HoldReportsOnThisThread(nullptr);
  return false;
}

// Starts the deciding thread on the reading threads' batches; without it, the scan reads the
// messages itself.
void StartDeciding(PacketScan& scan, Ledger& ledger) {
  scan.ledger = &ledger;
  scan.deciding.ahead = &scan.ahead;
  if (StartWorkerThread(scan.deciding.thread, 2, DecideAhead, &scan) != SystemError::kNone) {
    EndMessageAhead(scan.ahead);
  }
}

// After the last batch: the deciding thread, then the reading threads, are ended.
void EndDeciding(PacketScan& scan) {
  EndWorkerThread(scan.deciding.thread);
  EndMessageAhead(scan.ahead);
  scan.holding = nullptr;
}

// Takes the batches the deciding thread hands on; false once the file has ended.
bool ScanDecidedUntilTableFull(PacketScan& scan, Folx& folx) {
  for (;;) {
    if (scan.holding == nullptr) {
      scan.holding = NextHandedBatch(scan.ahead);
      scan.next = 0;
      scan.nextReport = 0;
      if (scan.holding == nullptr) {
        EndDeciding(scan);
        for (const std::string& report : scan.heldReports) ReportOnStandardError(report);
        if (scan.stoppedBetween != nullptr) std::rethrow_exception(scan.stoppedBetween);
        return false;
      }
    }
    MessageBatch& batch = *scan.holding;
    for (; scan.nextReport < batch.reports.size() && batch.reportedAt[scan.nextReport] == scan.next;
         ++scan.nextReport) {
      ReportOnStandardError(batch.reports[scan.nextReport]);
    }
    if (scan.next == batch.decided) {
      if (batch.stop != nullptr) std::rethrow_exception(batch.stop);
      GiveBackBatch(scan.ahead);
      scan.holding = nullptr;
      continue;
    }
    TakeDecidedMessage(batch.made[scan.next++], scan.counters, folx);
    if (folx.peopleCount >= kFolxSlots) return true;
  }
}

}  // namespace

DecidingThread::~DecidingThread() {
  if (!WorkerThreadRunning(thread)) return;
  AbandonAhead(*ahead);
  EndWorkerThread(thread);
}

void StartPacketScan(PacketScan& scan, const ScanSettings& settings,
                     const std::string& messagesPath, const std::string& headersPath,
                     Ledger& ledger, ScanReading reading) {
  scan.settings = &settings;
  scan.counters = RunCounters();
  OpenMessageFile(scan.messages, messagesPath);
  StartLedgerScan(ledger, scan.messages.size);
  const bool blockIdentities = HoldsBlockIdentities(ledger);
  scan.fromHeaders = settings.addressFrom == AddressSource::kHeaders;
  if (scan.fromHeaders) OpenHeadersFile(scan.headers, headersPath);
  StartMessageReader(scan.reader, settings, blockIdentities, ledger);
  ReadBlock(scan.messages);  // the packet header, which holds nothing the scan needs
  if (reading == ScanReading::kAhead) {
    StartMessageAhead(scan.ahead, messagesPath, settings, blockIdentities, ledger);
    if (MessageAheadRunning(scan.ahead)) StartDeciding(scan, ledger);
  }
}

bool ScanReadsAhead(const PacketScan& scan) {
  return WorkerThreadRunning(scan.deciding.thread);
}

bool ScanUntilTableFull(PacketScan& scan, Folx& folx, Ledger& ledger) {
  if (ScanReadsAhead(scan)) return ScanDecidedUntilTableFull(scan, folx);
  while (!scan.messages.endReached) {
    if (!ReadScannedMessage(scan.reader, scan.messages, scan.read)) continue;
    DecideMessage(ledger, AddressesFromHeaders(scan), scan.settings->maxZone, scan.read);
    TakeDecidedMessage(scan.read, scan.counters, folx);
    if (folx.peopleCount >= kFolxSlots) return true;
  }
  return false;
}
