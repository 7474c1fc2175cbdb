// The tournament of a merge of sorted streams: each stream a leaf, up to a power of two, and at
// each node the leaf that lost there, so that the next item costs one comparison a level.
// `before(a, b)` is true when leaf a's current item comes first; the caller keeps the leaves'
// items (a leaf with none must lose to every leaf that has one).
#pragma once

#include <cstddef>
#include <vector>

// Plays the tournament from the leaves up and returns the leaf that won them all; `losers` gets a
// place for each node (node 1 the final), one for each of the `leaves`.
template <typename Before>
std::size_t StartTournament(std::size_t leaves, std::vector<std::size_t>& losers,
                            const Before& before) {
  std::vector<std::size_t> winners(2 * leaves);
  losers.assign(leaves, 0);
  for (std::size_t i = 0; i < leaves; ++i) winners[leaves + i] = i;
  for (std::size_t node = leaves - 1; node >= 1; --node) {
    const std::size_t left = winners[2 * node];
    const std::size_t right = winners[2 * node + 1];
    const bool leftWins = before(left, right);
    winners[node] = leftWins ? left : right;
    losers[node] = leftWins ? right : left;
  }
  return winners[1];
}

// After the winner's leaf moved on to its next item: it plays again from its place up, against the
// losers on its way, and the new winner is returned. Which of two goes on is chosen without a
// branch: it is as often one as the other.
template <typename Before>
std::size_t ReplayTournament(std::size_t winner, std::vector<std::size_t>& losers,
                             const Before& before) {
  std::size_t candidate = winner;
  for (std::size_t node = (candidate + losers.size()) / 2; node >= 1; node /= 2) {
    const std::size_t loser = losers[node];
    const bool loserWins = before(loser, candidate);
    losers[node] = loserWins ? candidate : loser;
    candidate = loserWins ? loser : candidate;
  }
  return candidate;
}
