// The scan of a packet's message file, message by message: a message the ledger counted before is
// passed over; every other sender with an address is added to the table. The scan stops whenever
// the table is full, so that the run saves it and scans on.
#pragma once

#include <string>

#include "ledger/ledger.h"
#include "people/folx.h"
#include "people/person_record.h"
#include "scan/header_fields.h"
#include "scan/headers_file.h"
#include "scan/identity_ahead.h"
#include "scan/message_file.h"
#include "scan/message_identity.h"
#include "scan/origin_finder.h"
#include "scan/run_counters.h"
#include "scan/scan_settings.h"

// Where the scan of one packet stands. It holds its files open and must stay in place once
// started.
struct PacketScan {
  const ScanSettings* settings = nullptr;
  bool fromHeaders = false;
  bool fromOrigin = false;
  bool blockIdentities = false;  // the ledger is of the first layout: whole text blocks looked up
  MessageFile messages;
  HeadersFile headers;
  OriginSearch originSearch;
  MessageIdentity identity;
  NameCache names;
  PersonRecord currentPerson;
  RunCounters counters;  // what the summary counts
  IdentityAhead ahead;   // not running when the scan makes the identities itself
};

// Where the messages' identities are made: ahead by a thread (scan/identity_ahead.h), or by the
// scan itself, the reference the thread is tested against and what is left without a thread.
enum class IdentityMaking : std::uint8_t { kAhead, kInScan };

// Opens the message file and, with addresses from HEADERS.DAT, headersPath (a missing file holds
// no address), and readies the ledger's lookups for the file's size.
void StartPacketScan(PacketScan& scan, const ScanSettings& settings,
                     const std::string& messagesPath, const std::string& headersPath,
                     Ledger& ledger, IdentityMaking making = IdentityMaking::kAhead);

// Scans on: true when the table has become full (it holds 500 people) and is to be saved before
// the scan goes on, false when the file has ended.
bool ScanUntilTableFull(PacketScan& scan, Folx& folx, Ledger& ledger);
