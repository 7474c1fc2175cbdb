// A filter of message identities: a blocked Bloom filter, one cache line a key. It says "new" for
// most identities never added at the cost of one cache line, and "perhaps seen" for every identity
// added, which the ledger's files then decide. The ledger's filter is saved beside its runs, so
// that opening a large ledger reads one file instead of every identity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system/files.h"
#include "text/digest.h"

// Leaves the words a vector grows by unset: a filter read from its file is written over whole, and
// setting them first would touch all of its memory once more.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

struct SeenFilter {
  // Blocks of 512 bits, one cache line each.
  std::vector<std::uint64_t, UnsetAllocator<std::uint64_t>> words;
  std::uint64_t blocks = 0;
  std::uint64_t added = 0;  // identities added
};

// Empties the filter and sizes it for a packet of that many identities, within 2 MiB.
void SizePacketFilter(SeenFilter& filter, std::uint64_t expected);
// True while the packet's filter keeps 16 bits or more for each identity, with that many more
// added, or has grown as large as it may (16 MiB).
bool PacketFilterHasRoom(const SeenFilter& filter, std::uint64_t more);
// Empties the filter and sizes it for a packet that has outgrown its filter: for twice that many
// identities, within 16 MiB.
void GrowPacketFilter(SeenFilter& filter, std::uint64_t identities);
// Empties the filter and sizes it for a ledger of that many identities: 14 bits each and 8 KiB
// more, so that it takes more before it is full (at 10 bits each it is made again, larger).
void SizeLedgerFilter(SeenFilter& filter, std::uint64_t identities);
// True while the filter keeps 10 bits or more for each identity, with that many more added.
bool FilterHasRoom(const SeenFilter& filter, std::uint64_t more);

void AddToSeenFilter(SeenFilter& filter, const Digest& digest);
// The block of the identities whose high half is that; blocks follow the high halves' order.
std::uint64_t SeenBlockOf(const SeenFilter& filter, std::uint64_t high);
// Sets the identity's bits by atomic operations, without counting it in `added`: for a block that
// threads adding identities at once may share.
void SetSeenBitsShared(SeenFilter& filter, const Digest& digest);
// Sets the identity's bits without counting it in `added`, for threads adding identities of blocks
// of their own at once: the caller counts them once they are done.
void SetSeenBits(SeenFilter& filter, const Digest& digest);
// False only when the identity was never added.
bool PerhapsSeen(const SeenFilter& filter, const Digest& digest);
// Starts fetching the identity's cache line, for a lookup soon after.
void PrefetchSeen(const SeenFilter& filter, const Digest& digest);

// The filter saved with its tag (the manifest names it), checked by a checksum but not flushed to
// disk: a filter lost or damaged is made again from the runs.
void SaveSeenFilter(const SeenFilter& filter, std::uint64_t tag, const std::string& path,
                    const std::string& displayPath, const std::string& permissionsFrom);
enum class FilterLoad {
  kLoaded,
  kMissing,
  kOtherTag,  // a whole filter, of another tag
  kDamaged,
  kNoFile,  // something else than a file has the name
};
FilterLoad LoadSeenFilter(SeenFilter& filter, std::uint64_t tag, const std::string& path);
