// The merge of the ledger's newest runs while a packet is scanned: runs that a commit left beside
// each other, not much larger one than the others, are merged on a thread into one new run,
// flushed to disk under a temporary name; the packet's commit then names it in their place. So the
// commit writes the packet's own run alone, and the ledger still keeps few runs, each identity
// written again a few times only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ledger/ledger_manifest.h"
#include "ledger/ledger_run.h"
#include "system/worker_thread.h"

struct BackgroundMerge {
  std::vector<LedgerRunFile*> runs;  // the runs merged, the ledger's, newest last
  const LedgerManifest* manifest = nullptr;
  std::uint64_t number = 0;  // the merged run's
  std::string displayPath;
  std::string permissionsFrom;
  RunWriter writer;
  ManifestRun written;
  bool damaged = false;  // a run merged had a block that failed its checksum
  WorkerThread thread;   // last, so that it is joined before the rest goes
};

// Starts merging the runs, which stay open and unchanged until the merge is finished or dropped,
// into a run of that number beside `workBeside`; false when no thread can be had.
bool StartBackgroundMerge(BackgroundMerge& merge, const std::vector<LedgerRunFile*>& runs,
                          const LedgerManifest& manifest, std::uint64_t number,
                          const std::string& workBeside, const std::string& displayPath,
                          const std::string& permissionsFrom);
// True while a merge was started and neither finished nor dropped.
bool BackgroundMergeStarted(const BackgroundMerge& merge);
// Waits for the merge; true when it wrote the merged run whole, which then takes the path. False
// when it failed or met damage: nothing of it is kept.
bool FinishBackgroundMerge(BackgroundMerge& merge, const std::string& path);
// Waits for the merge and removes what it wrote.
void DropBackgroundMerge(BackgroundMerge& merge);
