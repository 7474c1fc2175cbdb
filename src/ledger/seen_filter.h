// A filter of the message identities the ledger holds, small enough to stay in memory whatever the
// ledger's size: it says "new" for most new messages at the cost of one cache line, and "perhaps
// seen" for every message seen before, which the ledger's files then decide.
#pragma once

#include <cstdint>
#include <vector>

#include "text/digest.h"

struct SeenFilter {
  std::vector<std::uint64_t> words;  // blocks of 512 bits, one cache line each
  std::uint64_t blockMask = 0;       // the number of blocks less one, a power of two less one
};

// Empties the filter and sizes it for that many identities, within a fixed bound of memory.
void SizeSeenFilter(SeenFilter& filter, std::uint64_t expected);
void AddToSeenFilter(SeenFilter& filter, const Digest& digest);
// False only when the identity was never added.
bool PerhapsSeen(const SeenFilter& filter, const Digest& digest);
