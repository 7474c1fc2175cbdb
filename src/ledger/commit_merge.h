// The entries of a commit's new run, merged from the packet's runs (all of the commit), the first
// layout's identities (commit 0) and the runs of the ledger that the commit merges: each identity
// once, with the earliest of its commits that still counts (going back to an earlier commit then
// still finds it when it counted then); entries of commits gone back from are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ledger/digest_file.h"
#include "ledger/digest_merge.h"
#include "ledger/ledger_manifest.h"
#include "ledger/ledger_run.h"

// One source of the merge: a run of the ledger, or the packet's runs merged into one stream (or
// the first layout's file), whose identities all take one commit's number.
struct MergeSource {
  RunReader run;
  DigestMerge packet;
  bool fromPacket = false;
  std::uint32_t commit = 0;
};

struct MergeHead {
  RunEntry entry;
  std::size_t source = 0;
};

struct CommitMerge {
  const LedgerManifest* manifest = nullptr;
  std::vector<DigestFile> from;  // the digest files from where the merge begins, which it reads
  std::vector<MergeSource> sources;
  std::vector<MergeHead> heap;
  bool pending = false;
  RunEntry best;
};

// What the merge reads. Each source is read from its first identity whose high half is not below
// `fromHigh`.
struct CommitSources {
  std::vector<const DigestFile*> packet;  // of the commit
  std::uint32_t commit = 0;
  const DigestFile* first = nullptr;  // the first layout's identities, or none
  std::vector<LedgerRunFile*> runs;
};

// The packet's runs share `packetBuffer` bytes of read buffer.
void StartCommitMerge(CommitMerge& merge, const LedgerManifest& manifest,
                      const CommitSources& sources, std::uint64_t fromHigh,
                      std::size_t packetBuffer);
// The next entry in ascending order of identity; false after the last.
bool NextCommitEntry(CommitMerge& merge, RunEntry& entry);
// True when the reading of the sources' run of that place met a block that failed its checksum
// (passed over).
bool MergedRunMetDamage(const CommitMerge& merge, const CommitSources& sources, std::size_t run);
// Marks damaged the sources' runs whose reading met damage.
void MarkRunsDamaged(const CommitMerge& merge, const CommitSources& sources);
