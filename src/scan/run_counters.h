#pragma once

#include <cstdint>

// What the run counts for its summary. 64-bit, so that no packet makes them wrap.
struct RunCounters {
  std::int64_t withAddress = 0;
  std::int64_t withoutAddress = 0;
  std::int64_t badZone = 0;
  std::int64_t twitSkipped = 0;
  std::int64_t newEntries = 0;
  std::int64_t totalEntries = 0;
};
