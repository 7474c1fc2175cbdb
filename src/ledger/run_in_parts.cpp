#include "ledger/run_in_parts.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "database/work_file_writer.h"
#include "ledger/ledger_files.h"
#include "ledger/ledger_run.h"
#include "system/worker_thread.h"

namespace {

// Each part's packet runs share this much read buffer, so that eight parts take no more than one
// merge from start to end.
constexpr std::size_t kPartReadBuffers = 32 * 1024;

struct RunPart {
  // The part's identities: those whose high half is from `fromHigh` on, below the next part's.
  std::uint64_t fromHigh = 0;
  std::uint64_t nextHigh = 0;
  bool last = false;
  std::uint64_t counted = 0;  // its entries, when they had to be counted
  std::uint64_t first = 0;    // the place in the new run of its first entry
  std::uint64_t past = 0;     // the place of the next part's first
  // The entries whose blocks the part writes: from the first block that begins in it to where the
  // next part's first block begins, so that no block is written by two.
  std::uint64_t writeFrom = 0;
  std::uint64_t writeTo = 0;
  std::vector<std::uint64_t> fences;
  std::uint64_t added = 0;  // entries given to the filter
  bool any = false;
  std::uint32_t lowestCommit = 0;
  std::uint32_t highestCommit = 0;
  std::vector<bool> damaged;  // for each run of the sources, whether its reading met damage
};

struct PartsJob {
  const LedgerManifest* manifest = nullptr;
  const CommitSources* sources = nullptr;
  std::uint64_t number = 0;
  const OpenFile* file = nullptr;
  const std::string* displayPath = nullptr;
  PartsFilter filter;
  std::vector<RunPart> parts;
};

bool InPart(const RunPart& part, const Digest& identity) {
  return part.last || DigestHigh(identity) < part.nextHigh;
}

void CountPart(PartsJob& job, RunPart& part) {
  CommitMerge merge;
  StartCommitMerge(merge, *job.manifest, *job.sources, part.fromHigh, kPartReadBuffers);
  part.counted = 0;
  for (RunEntry entry; NextCommitEntry(merge, entry) && InPart(part, entry.identity);) {
    ++part.counted;
  }
}

// The part's entries are merged from its first to the end of the blocks it writes, which may reach
// into the next part; only its own go to the filter.
void WritePart(PartsJob& job, RunPart& part) {
  CommitMerge merge;
  StartCommitMerge(merge, *job.manifest, *job.sources, part.fromHigh, kPartReadBuffers);
  RunPartWriter writer;
  StartRunPart(writer, *job.file, job.number, part.writeFrom, *job.displayPath);
  SeenFilter& filter = *job.filter.filter;
  const std::uint64_t firstBlock = SeenBlockOf(filter, part.fromHigh);
  const std::uint64_t lastBlock = SeenBlockOf(
      filter, part.last ? std::numeric_limits<std::uint64_t>::max() : part.nextHigh - 1);
  part.added = 0;
  part.any = false;
  std::uint64_t place = part.first;
  for (RunEntry entry; place < part.writeTo && NextCommitEntry(merge, entry); ++place) {
    if (place < part.past && (job.filter.remake || entry.commit == job.sources->commit)) {
      const std::uint64_t block = SeenBlockOf(filter, DigestHigh(entry.identity));
      if (block == firstBlock || block == lastBlock) {
        SetSeenBitsShared(filter, entry.identity);
      } else {
        SetSeenBits(filter, entry.identity);
      }
      ++part.added;
    }
    if (place >= part.writeFrom) {
      WriteRunPartEntry(writer, entry);
      part.lowestCommit = part.any ? std::min(part.lowestCommit, entry.commit) : entry.commit;
      part.highestCommit = part.any ? std::max(part.highestCommit, entry.commit) : entry.commit;
      part.any = true;
    }
  }
  FinishRunPart(writer);
  part.fences = std::move(writer.fences);
  part.damaged.assign(job.sources->runs.size(), false);
  for (std::size_t i = 0; i < part.damaged.size(); ++i) {
    part.damaged[i] = MergedRunMetDamage(merge, *job.sources, i);
  }
}

using PartWork = void (*)(PartsJob& job, RunPart& part);

struct PartContext {
  PartsJob* job = nullptr;
  RunPart* part = nullptr;
  PartWork work = nullptr;
};

bool FillPart(void* context, std::size_t) {
  const PartContext& part = *static_cast<const PartContext*>(context);
  part.work(*part.job, *part.part);
  return false;
}

// The work of every part: the later parts on threads, the first on this one; a part whose thread
// could not be had, or stopped, is done here after it (a failure then stops the packet).
void DoParts(PartsJob& job, PartWork work) {
  const std::size_t parts = job.parts.size();
  std::vector<PartContext> contexts(parts);
  std::vector<WorkerThread> threads(parts);
  std::vector<bool> started(parts, false);
  for (std::size_t p = 1; p < parts; ++p) {
    contexts[p] = PartContext{&job, &job.parts[p], work};
    started[p] = StartWorkerThread(threads[p], 2, FillPart, &contexts[p]) == SystemError::kNone;
  }
  work(job, job.parts[0]);
  for (std::size_t p = 1; p < parts; ++p) {
    std::size_t slot = 0;
    const bool done = started[p] && NextFilledSlot(threads[p], slot);
    EndWorkerThread(threads[p]);
    if (!done) work(job, job.parts[p]);
  }
}

// The place of the first entry of the first block that begins at the place or after it.
std::uint64_t BlockStartFrom(std::uint64_t place, std::uint64_t count) {
  const std::uint64_t block = (place + kEntriesPerRunBlock - 1) / kEntriesPerRunBlock;
  return std::min(block * kEntriesPerRunBlock, count);
}

}  // namespace

ManifestRun WriteCommitRunInParts(const LedgerManifest& manifest, const CommitSources& sources,
                                  std::uint64_t number, const std::string& workBeside,
                                  const std::string& path, const std::string& permissionsFrom,
                                  const std::string& displayPath, const PartsFilter& filter,
                                  std::size_t parts) {
  WorkFile work;
  work.file = CreateFileBesideOrStop(workBeside, work.path);
  PartsJob job;
  job.manifest = &manifest;
  job.sources = &sources;
  job.number = number;
  job.file = &work.file;
  job.displayPath = &displayPath;
  job.filter = filter;
  job.parts.resize(parts);
  for (std::size_t p = 0; p < parts; ++p) {
    RunPart& part = job.parts[p];
    part.fromHigh = static_cast<std::uint64_t>((static_cast<unsigned __int128>(p) << 64) / parts);
    part.last = p + 1 == parts;
    part.nextHigh =
        static_cast<std::uint64_t>((static_cast<unsigned __int128>(p + 1) << 64) / parts);
  }
  // Where each part begins in the new run: the packet's runs alone hold each identity once, all of
  // the commit, so their places below the part's first identity add up to it; other sources may
  // hold an identity several times, or of commits gone back from, so each part is counted.
  std::uint64_t count = 0;
  if (sources.first == nullptr && sources.runs.empty()) {
    std::string scratch;
    for (RunPart& part : job.parts) {
      for (const DigestFile* run : sources.packet) {
        part.first += part.fromHigh == 0 ? 0 : FirstAtOrAbove(*run, part.fromHigh, scratch);
      }
    }
    for (const DigestFile* run : sources.packet) count += run->count;
  } else {
    DoParts(job, CountPart);
    for (RunPart& part : job.parts) {
      part.first = count;
      count += part.counted;
    }
  }
  for (std::size_t p = 0; p < parts; ++p) {
    RunPart& part = job.parts[p];
    part.past = part.last ? count : job.parts[p + 1].first;
    part.writeFrom = p == 0 ? 0 : BlockStartFrom(part.first, count);
    part.writeTo = part.last ? count : BlockStartFrom(part.past, count);
  }
  if (count == 0) return ManifestRun();
  if (filter.remake) SizeLedgerFilter(*filter.filter, count + filter.alsoHeld);
  DoParts(job, WritePart);
  ManifestRun about;
  about.number = number;
  about.count = count;
  std::vector<std::uint64_t> fences;
  bool any = false;
  for (const RunPart& part : job.parts) {
    fences.insert(fences.end(), part.fences.begin(), part.fences.end());
    filter.filter->added += part.added;
    for (std::size_t i = 0; i < part.damaged.size(); ++i) {
      if (part.damaged[i]) sources.runs[i]->damaged = true;
    }
    if (!part.any) continue;
    about.lowestCommit = any ? std::min(about.lowestCommit, part.lowestCommit) : part.lowestCommit;
    about.highestCommit = std::max(about.highestCommit, part.highestCommit);
    any = true;
  }
  return FinishRunOfParts(work, about, fences, path, permissionsFrom, displayPath);
}
