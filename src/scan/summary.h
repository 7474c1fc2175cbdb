#pragma once

#include <cstdint>

#include "database/merge_save.h"
#include "scan/run_counters.h"

// The run summary: messages with and without addresses, bad zones, twit messages, messages passed
// over as counted before, and new entries.
void WriteSummary(const RunCounters& counters, const Saves& saves, std::int64_t maxZone);
