#pragma once

#include "run/run.h"

// Walks workDir + "MESSAGES.DAT" message by message, adds every sender with an address to the
// table, merge-saves the table whenever it holds 500 people and once more at the end, and writes
// the summary.
void ScanPacket(Run& run);
