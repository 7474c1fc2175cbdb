#pragma once

#include <cstdint>

#include "database/merge_save.h"
#include "scan/run_counters.h"
#include "scan/scan_settings.h"

// The run summary: messages with and without addresses, bad zones, twit messages, messages passed
// over as counted before, and new entries. When fewer than half the messages searched in the final
// block had an address there, a hint on standard error points at the origin lines.
void WriteSummary(const RunCounters& counters, const Saves& saves, const ScanSettings& settings);
