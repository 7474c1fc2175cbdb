#include "ledger/seen_filter.h"

namespace {

constexpr std::uint64_t kWordsPerBlock = 8;  // 512 bits, one cache line
constexpr std::uint64_t kBitsPerIdentity = 16;
constexpr std::uint64_t kMinBlocks = 64;
// 2 MiB: with a million identities one new message in about a thousand costs a look at the files.
constexpr std::uint64_t kMaxBlocks = (std::uint64_t{1} << 21) / (kWordsPerBlock * 8);
constexpr int kBitsSet = 6;

// The identities are digests, evenly spread already: the block comes from the high half, the bits
// within it from the low half, nine bits each.
template <typename Visit>
bool ForEachBit(const SeenFilter& filter, const Digest& digest, Visit visit) {
  const std::uint64_t block = DigestHigh(digest) & filter.blockMask;
  std::uint64_t bits = DigestLow(digest);
  for (int i = 0; i < kBitsSet; ++i, bits >>= 9) {
    const std::uint64_t bit = bits & 511;
    if (!visit(block * kWordsPerBlock + bit / 64, std::uint64_t{1} << (bit % 64))) return false;
  }
  return true;
}

}  // namespace

void SizeSeenFilter(SeenFilter& filter, std::uint64_t expected) {
  std::uint64_t blocks = kMinBlocks;
  while (blocks < kMaxBlocks && blocks * kWordsPerBlock * 64 < expected * kBitsPerIdentity) {
    blocks *= 2;
  }
  filter.words.assign(blocks * kWordsPerBlock, 0);
  filter.blockMask = blocks - 1;
}

void AddToSeenFilter(SeenFilter& filter, const Digest& digest) {
  ForEachBit(filter, digest, [&](std::uint64_t word, std::uint64_t mask) {
    filter.words[word] |= mask;
    return true;
  });
}

bool PerhapsSeen(const SeenFilter& filter, const Digest& digest) {
  return ForEachBit(filter, digest, [&](std::uint64_t word, std::uint64_t mask) {
    return (filter.words[word] & mask) != 0;
  });
}
