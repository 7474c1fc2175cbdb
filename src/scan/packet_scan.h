#pragma once

#include <string>

#include "database/merge_save.h"
#include "ledger/ledger.h"
#include "people/folx.h"
#include "scan/run_counters.h"
#include "scan/scan_settings.h"

// Walks the message file message by message: a message the ledger counted before is passed over;
// every other sender with an address is added to the table, which is merge-saved whenever it holds
// 500 people and once more at the end, and the message is recorded in the ledger. With addresses
// from HEADERS.DAT, it is read from headersPath (a missing file holds no address). Returns what the
// summary counts.
RunCounters ScanPacket(const ScanSettings& settings, const std::string& messagesPath,
                       const std::string& headersPath, Folx& folx, Saves& saves, Ledger& ledger);
