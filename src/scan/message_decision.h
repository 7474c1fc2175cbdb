// What becomes of a message as read, in two steps: the ledger's and the settings' decision (passed
// over when counted before, skipped for a twit, and otherwise counted with or without an address,
// the counted message's identities recorded), then the table's and the counters' part of it. The
// first step may run on a thread of its own, ahead of the second, in the file's order.
#pragma once

#include <cstdint>

#include "ledger/ledger.h"
#include "people/folx.h"
#include "scan/headers_file.h"
#include "scan/run_counters.h"
#include "scan/scanned_message.h"

// The first step: the message's fate, and its bad zones made those to count; with addresses from
// HEADERS.DAT
// (`headers` its file, otherwise nullptr), the person's address and keys are the file's. Only a
// message the directory counts is recorded, so one without an address, with a bad zone or from a
// twit is read again as new by a later run with other settings.
void DecideMessage(Ledger& ledger, HeadersFile* headers, std::int64_t maxZone,
                   ScannedMessage& made);

// The second step: the progress mark, the counters, and the person added to the table.
void TakeDecidedMessage(const ScannedMessage& made, RunCounters& counters, Folx& folx);
