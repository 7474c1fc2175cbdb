// The scan of a packet's message file, message by message: a message the ledger counted before is
// passed over; every other sender with an address is added to the table. The scan stops whenever
// the table is full, so that the run saves it and scans on.
#pragma once

#include <string>

#include "ledger/ledger.h"
#include "people/folx.h"
#include "people/person_record.h"
#include "scan/headers_file.h"
#include "scan/message_ahead.h"
#include "scan/message_file.h"
#include "scan/run_counters.h"
#include "scan/scan_settings.h"
#include "scan/scanned_message.h"

// Where the scan of one packet stands. It holds its files open and must stay in place once
// started.
struct PacketScan {
  const ScanSettings* settings = nullptr;
  bool fromHeaders = false;
  MessageFile messages;  // the scan's own reading: the walk of the headers, or every message
  HeadersFile headers;
  MessageReader reader;
  ScannedMessage read;   // the message the scan read itself
  RunCounters counters;  // what the summary counts
  MessageAhead ahead;    // not running when the scan reads the messages itself
};

// Who reads the messages: threads ahead of the scan (scan/message_ahead.h), or the scan itself,
// the reference the threads are tested against and what is left without them.
enum class ScanReading : std::uint8_t { kAhead, kInScan };

// Opens the message file and, with addresses from HEADERS.DAT, headersPath (a missing file holds
// no address), and readies the ledger's lookups for the file's size.
void StartPacketScan(PacketScan& scan, const ScanSettings& settings,
                     const std::string& messagesPath, const std::string& headersPath,
                     Ledger& ledger, ScanReading reading = ScanReading::kAhead);

// Scans on: true when the table has become full (it holds 500 people) and is to be saved before
// the scan goes on, false when the file has ended.
bool ScanUntilTableFull(PacketScan& scan, Folx& folx, Ledger& ledger);
