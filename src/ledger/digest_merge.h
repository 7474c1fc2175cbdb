// The merge of sorted digest files into one ascending stream, played as a tournament: the next
// digest costs one comparison a level (four for 16 files) of numbers kept together in one array,
// where a heap compares twice a level and reaches into each file's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ledger/digest_file.h"
#include "text/digest.h"

struct DigestMerge {
  std::vector<DigestReader> readers;
  // Each leaf's current digest as its two halves (a file that is done, or a leaf past the last
  // file, holds the highest value and is marked done) and as bytes.
  std::vector<std::uint64_t> high;
  std::vector<std::uint64_t> low;
  std::vector<unsigned char> done;
  std::vector<Digest> heads;
  std::vector<std::size_t> losers;  // at each node of the tournament, the leaf that lost there
  std::size_t winner = 0;           // the leaf that won them all
};

// Starts the merge of the files, each in ascending order; their read buffers take 256 KiB together,
// or the bytes given (1 KiB each at least).
void StartDigestMerge(DigestMerge& merge, const std::vector<const DigestFile*>& files,
                      std::size_t bufferBytes = std::size_t{256} * 1024);
// The next digest of all the files in ascending order, a digest held by several files once for
// each; false after the last.
bool NextMergedDigest(DigestMerge& merge, Digest& digest);
