#pragma once

#include <string>

#include "database/merge_save.h"
#include "people/folx.h"
#include "scan/run_counters.h"
#include "scan/scan_settings.h"

// Walks the message file message by message, adds every sender with an address to the table,
// merge-saves the table whenever it holds 500 people and once more at the end, lets the last save
// replace the database, and writes the summary. With addresses from HEADERS.DAT, it is read from
// headersPath (a missing file holds no address).
void ScanPacket(const ScanSettings& settings, const std::string& messagesPath,
                const std::string& headersPath, RunCounters& counters, Folx& folx, Saves& saves);
