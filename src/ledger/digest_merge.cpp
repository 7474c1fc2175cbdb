#include "ledger/digest_merge.h"

#include <algorithm>
#include <utility>

#include "text/tournament.h"

namespace {

constexpr std::size_t kSmallestBuffer = 1024;  // 64 identities

// Reads the leaf's next digest, or marks it done.
void Advance(DigestMerge& merge, std::size_t leaf) {
  if (leaf < merge.readers.size() && NextDigest(merge.readers[leaf], merge.heads[leaf])) {
    merge.high[leaf] = DigestHigh(merge.heads[leaf]);
    merge.low[leaf] = DigestLow(merge.heads[leaf]);
    return;
  }
  merge.high[leaf] = ~std::uint64_t{0};
  merge.low[leaf] = ~std::uint64_t{0};
  merge.done[leaf] = 1;
}

// Whether leaf a's digest comes before leaf b's: the lower digest, of equal ones the one not done,
// then the lower leaf. The highest digest is taken by done leaves too, so that the common case
// compares numbers alone.
bool Before(const DigestMerge& merge, std::size_t a, std::size_t b) {
  if (merge.high[a] != merge.high[b]) return merge.high[a] < merge.high[b];
  if (merge.low[a] != merge.low[b]) return merge.low[a] < merge.low[b];
  if (merge.done[a] != merge.done[b]) return merge.done[b] != 0;
  return a < b;
}

}  // namespace

void StartDigestMerge(DigestMerge& merge, const std::vector<const DigestFile*>& files,
                      std::size_t bufferBytes) {
  std::size_t leaves = 1;
  while (leaves < files.size()) leaves *= 2;
  // The files' buffers share a bound, so that a merge of many takes no more memory than of 16.
  const std::size_t buffer =
      std::max(bufferBytes / std::max(files.size(), std::size_t{1}), kSmallestBuffer);
  merge.readers.assign(files.size(), DigestReader());
  for (std::size_t i = 0; i < files.size(); ++i) {
    StartDigestReader(merge.readers[i], *files[i], std::min(buffer, kDigestReadBuffer));
  }
  merge.high.assign(leaves, 0);
  merge.low.assign(leaves, 0);
  merge.done.assign(leaves, 0);
  merge.heads.assign(leaves, Digest{});
  for (std::size_t leaf = 0; leaf < leaves; ++leaf) Advance(merge, leaf);
  merge.winner = StartTournament(
      leaves, merge.losers, [&merge](std::size_t a, std::size_t b) { return Before(merge, a, b); });
}

bool NextMergedDigest(DigestMerge& merge, Digest& digest) {
  std::size_t candidate = merge.winner;
  if (merge.done[candidate] != 0) return false;
  digest = merge.heads[candidate];
  Advance(merge, candidate);
  merge.winner = ReplayTournament(candidate, merge.losers, [&merge](std::size_t a, std::size_t b) {
    return Before(merge, a, b);
  });
  return true;
}
