#include "ledger/background_merge.h"

#include "ledger/commit_merge.h"
#include "ledger/ledger_files.h"

namespace {

bool FillMerge(void* context, std::size_t) {
  BackgroundMerge& merge = *static_cast<BackgroundMerge*>(context);
  CommitSources sources;
  sources.runs = merge.runs;
  CommitMerge entries;
  StartCommitMerge(entries, *merge.manifest, sources, 0, 0);  // no packet's runs to buffer
  for (RunEntry entry; NextCommitEntry(entries, entry);) WriteRunEntry(merge.writer, entry);
  for (std::size_t i = 0; i < merge.runs.size(); ++i) {
    if (MergedRunMetDamage(entries, sources, i)) merge.damaged = true;
  }
  // A run that met damage is written again by the commit, without its damaged part.
  if (!merge.damaged && merge.writer.about.count > 0) {
    merge.written = FlushRunWriter(merge.writer, merge.permissionsFrom);
  }
  return false;
}

void EndMerge(BackgroundMerge& merge, bool& done) {
  std::size_t slot = 0;
  done = NextFilledSlot(merge.thread, slot);
  EndWorkerThread(merge.thread);
}

}  // namespace

bool StartBackgroundMerge(BackgroundMerge& merge, const std::vector<LedgerRunFile*>& runs,
                          const LedgerManifest& manifest, std::uint64_t number,
                          const std::string& workBeside, const std::string& displayPath,
                          const std::string& permissionsFrom) {
  merge.runs = runs;
  merge.manifest = &manifest;
  merge.number = number;
  merge.displayPath = displayPath;
  merge.permissionsFrom = permissionsFrom;
  merge.written = ManifestRun();
  merge.damaged = false;
  StartRunWriter(merge.writer, workBeside, number, displayPath);
  if (StartWorkerThread(merge.thread, 2, FillMerge, &merge) != SystemError::kNone) {
    DropWorkFile(merge.writer.work);
    return false;
  }
  return true;
}

bool BackgroundMergeStarted(const BackgroundMerge& merge) {
  return WorkerThreadRunning(merge.thread);
}

bool FinishBackgroundMerge(BackgroundMerge& merge, const std::string& path) {
  bool done = false;
  EndMerge(merge, done);
  if (!done || merge.damaged || merge.written.count == 0) {
    DropWorkFile(merge.writer.work);
    return false;
  }
  RenameRunWriter(merge.writer, path);
  return true;
}

void DropBackgroundMerge(BackgroundMerge& merge) {
  bool done = false;
  EndMerge(merge, done);
  DropWorkFile(merge.writer.work);
}
