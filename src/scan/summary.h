#pragma once

#include <cstdint>

#include "scan/run_counters.h"

// The run summary: messages with and without addresses, bad zones, twit messages and new entries.
void WriteSummary(const RunCounters& counters, std::int64_t maxZone);
