#pragma once

#include <cstdint>

// What the scan counts for its summary (the saves count the entries). 64-bit, so that no packet
// makes them wrap.
struct RunCounters {
  std::int64_t withAddress = 0;
  std::int64_t withoutAddress = 0;
  std::int64_t badZone = 0;
  std::int64_t twitSkipped = 0;
  std::int64_t passedOver = 0;  // messages the ledger counted before
};
