// The commit's merge into the ledger's new run, played by threads at once: each merges one part of
// the identities' range from every source and writes it at its place in the new file. Where the
// packet's runs are all the sources, their counts below each part's first identity tell that place
// before anything is merged; otherwise each part is merged once to count it and once to write it.
// A block that two parts reach into is written by the part it begins in, and the filter's blocks
// that two parts share are set by atomic operations. The run's bytes and the filter's are those of
// one merge from start to end. The packet's runs, merged as they pile up, are merged in parts the
// same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ledger/commit_merge.h"
#include "ledger/digest_file.h"
#include "ledger/ledger_manifest.h"
#include "ledger/seen_filter.h"

struct PartsFilter {
  SeenFilter* filter = nullptr;
  // True for a filter made again: sized for the new run and the `held` runs (the runs the commit
  // keeps as they are), and given every identity of them all; false for a filter that is given the
  // commit's entries alone.
  bool remake = false;
  std::vector<LedgerRunFile*> held;
};

// Writes the new run of that number into `work`, a work file made beside `workBeside`, from the
// sources in that many parts, the caller's thread taking the first and any part a thread could not
// take or finish. The packet's runs must hold each identity once, as the packet's table records
// them. Gives the manifest's record of the run (none when it holds nothing); the caller flushes the
// run to disk and gives it its name.
ManifestRun WriteCommitRunInParts(const LedgerManifest& manifest, const CommitSources& sources,
                                  std::uint64_t number, const std::string& workBeside,
                                  WorkFile& work, const std::string& permissionsFrom,
                                  const std::string& displayPath, const PartsFilter& filter,
                                  std::size_t parts);

// Merges digest files that hold each identity once, as the packet's runs do, into the open file
// from the merged record's first byte on, in that many parts as above, and gives the record its
// count and index.
void MergeDigestsInParts(const std::vector<const DigestFile*>& files, const OpenFile& file,
                         const std::string& displayPath, DigestFile& merged, std::size_t parts);
