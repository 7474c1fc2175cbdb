#include "ledger/run_in_parts.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "database/work_file_writer.h"
#include "ledger/digest_merge.h"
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
  std::vector<bool> damaged;      // for each run of the sources, whether its reading met damage
  std::vector<bool> heldDamaged;  // and for each run kept, whose identities a new filter gets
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

void CountPart(PartsJob& job, std::size_t p) {
  RunPart& part = job.parts[p];
  CommitMerge merge;
  StartCommitMerge(merge, *job.manifest, *job.sources, part.fromHigh, kPartReadBuffers);
  part.counted = 0;
  for (RunEntry entry; NextCommitEntry(merge, entry) && InPart(part, entry.identity);) {
    ++part.counted;
  }
}

// The part's entries are merged from its first to the end of the blocks it writes, which may reach
// into the next part; only its own go to the filter.
void WritePart(PartsJob& job, std::size_t p) {
  RunPart& part = job.parts[p];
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
  const auto setBits = [&](const Digest& identity) {
    const std::uint64_t block = SeenBlockOf(filter, DigestHigh(identity));
    if (block == firstBlock || block == lastBlock) {
      SetSeenBitsShared(filter, identity);
    } else {
      SetSeenBits(filter, identity);
    }
    ++part.added;
  };
  std::uint64_t place = part.first;
  for (RunEntry entry; place < part.writeTo && NextCommitEntry(merge, entry); ++place) {
    if (place < part.past && (job.filter.remake || entry.commit == job.sources->commit)) {
      setBits(entry.identity);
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
  // A filter made again gets the part's identities of the runs kept as they are, too.
  part.heldDamaged.assign(job.filter.held.size(), false);
  if (!job.filter.remake) return;
  for (std::size_t i = 0; i < job.filter.held.size(); ++i) {
    RunReader reader;
    StartRunReaderAt(reader, *job.filter.held[i], part.fromHigh);
    for (RunEntry entry; NextRunEntry(reader, entry);) {
      const std::uint64_t high = DigestHigh(entry.identity);
      if (high < part.fromHigh) continue;
      if (!part.last && high >= part.nextHigh) break;
      setBits(entry.identity);
    }
    part.heldDamaged[i] = reader.damaged;
  }
}

template <typename Job>
struct PartContext {
  Job* job = nullptr;
  void (*work)(Job& job, std::size_t part) = nullptr;
};

template <typename Job>
void DoPart(void* context, std::size_t part) {
  const PartContext<Job>& parts = *static_cast<const PartContext<Job>*>(context);
  parts.work(*parts.job, part);
}

// The work of every part, side by side on threads (system/worker_thread.h, DoInParts).
template <typename Job>
void DoParts(Job& job, std::size_t parts, void (*work)(Job& job, std::size_t part)) {
  PartContext<Job> context{&job, work};
  DoInParts(parts, DoPart<Job>, &context);
}

// The place of the first entry of the first block that begins at the place or after it.
std::uint64_t BlockStartFrom(std::uint64_t place, std::uint64_t count) {
  const std::uint64_t block = (place + kEntriesPerRunBlock - 1) / kEntriesPerRunBlock;
  return std::min(block * kEntriesPerRunBlock, count);
}

// The cuts of the identities' range into that many parts of equal width.
void CutRange(std::vector<RunPart>& parts) {
  const std::size_t count = parts.size();
  for (std::size_t p = 0; p < count; ++p) {
    RunPart& part = parts[p];
    part.fromHigh = static_cast<std::uint64_t>((static_cast<unsigned __int128>(p) << 64) / count);
    part.last = p + 1 == count;
    part.nextHigh =
        static_cast<std::uint64_t>((static_cast<unsigned __int128>(p + 1) << 64) / count);
  }
}

// The places of the parts' first identities in the merge of files that hold each identity once,
// and the count of all.
std::uint64_t PlaceParts(std::vector<RunPart>& parts, const std::vector<const DigestFile*>& files) {
  std::string scratch;
  std::uint64_t count = 0;
  for (RunPart& part : parts) {
    for (const DigestFile* file : files) {
      part.first += part.fromHigh == 0 ? 0 : FirstAtOrAbove(*file, part.fromHigh, scratch);
    }
  }
  for (const DigestFile* file : files) count += file->count;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    parts[p].past = parts[p].last ? count : parts[p + 1].first;
  }
  return count;
}

struct DigestPartsJob {
  const std::vector<const DigestFile*>* files = nullptr;
  const OpenFile* file = nullptr;
  std::uint64_t firstByte = 0;
  const std::string* displayPath = nullptr;
  std::vector<RunPart> parts;
  std::vector<DigestFile> indexes;  // each part's share of the merged file's index
};

void WriteDigestPart(DigestPartsJob& job, std::size_t p) {
  RunPart& part = job.parts[p];
  std::vector<DigestFile> from;
  std::vector<const DigestFile*> files;
  std::string scratch;
  from.reserve(job.files->size());
  for (const DigestFile* file : *job.files) {
    from.push_back(
        DigestsFrom(*file, part.fromHigh == 0 ? 0 : FirstAtOrAbove(*file, part.fromHigh, scratch)));
    files.push_back(&from.back());
  }
  DigestMerge merge;
  StartDigestMerge(merge, files, kPartReadBuffers);
  DigestFile& index = job.indexes[p];
  index.index.clear();
  std::string pending;
  std::uint64_t pendingFrom = part.first;
  Digest digest;
  for (std::uint64_t number = part.first; number < part.past && NextMergedDigest(merge, digest);
       ++number) {
    IndexDigest(index, number, digest);
    pending.append(reinterpret_cast<const char*>(digest.bytes), kDigestSize);
    if (pending.size() >= kPartReadBuffers || number + 1 == part.past) {
      WriteAllAtOrStop(*job.file, pending.data(), pending.size(),
                       job.firstByte + pendingFrom * kDigestSize, *job.displayPath);
      pendingFrom = number + 1;
      pending.clear();
    }
  }
}

}  // namespace

void MergeDigestsInParts(const std::vector<const DigestFile*>& files, const OpenFile& file,
                         const std::string& displayPath, DigestFile& merged, std::size_t parts) {
  DigestPartsJob job;
  job.files = &files;
  job.file = &file;
  job.firstByte = merged.first;
  job.displayPath = &displayPath;
  job.parts.resize(parts);
  job.indexes.resize(parts);
  CutRange(job.parts);
  const std::uint64_t count = PlaceParts(job.parts, files);
  DoParts(job, parts, WriteDigestPart);
  merged.count = count;
  merged.index.clear();
  for (const DigestFile& index : job.indexes) {
    merged.index.insert(merged.index.end(), index.index.begin(), index.index.end());
  }
}

ManifestRun WriteCommitRunInParts(const LedgerManifest& manifest, const CommitSources& sources,
                                  std::uint64_t number, const std::string& workBeside,
                                  WorkFile& work, const std::string& permissionsFrom,
                                  const std::string& displayPath, const PartsFilter& filter,
                                  std::size_t parts) {
  work.file = CreateFileBesideOrStop(workBeside, work.path);
  PartsJob job;
  job.manifest = &manifest;
  job.sources = &sources;
  job.number = number;
  job.file = &work.file;
  job.displayPath = &displayPath;
  job.filter = filter;
  job.parts.resize(parts);
  CutRange(job.parts);
  // Where each part begins in the new run: the packet's runs alone hold each identity once, all of
  // the commit, so their places below the part's first identity add up to it; other sources may
  // hold an identity several times, or of commits gone back from, so each part is counted.
  std::uint64_t count = 0;
  if (sources.first == nullptr && sources.runs.empty()) {
    count = PlaceParts(job.parts, sources.packet);
  } else {
    DoParts(job, parts, CountPart);
    for (RunPart& part : job.parts) {
      part.first = count;
      count += part.counted;
    }
    for (std::size_t p = 0; p < parts; ++p) {
      job.parts[p].past = job.parts[p].last ? count : job.parts[p + 1].first;
    }
  }
  for (std::size_t p = 0; p < parts; ++p) {
    RunPart& part = job.parts[p];
    part.writeFrom = p == 0 ? 0 : BlockStartFrom(part.first, count);
    part.writeTo = part.last ? count : BlockStartFrom(part.past, count);
  }
  if (count == 0) return ManifestRun();
  if (filter.remake) {
    std::uint64_t held = 0;
    for (const LedgerRunFile* run : filter.held) held += run->about.count;
    SizeLedgerFilter(*filter.filter, count + held);
  }
  DoParts(job, parts, WritePart);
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
    for (std::size_t i = 0; i < part.heldDamaged.size(); ++i) {
      if (part.heldDamaged[i]) filter.held[i]->damaged = true;
    }
    if (!part.any) continue;
    about.lowestCommit = any ? std::min(about.lowestCommit, part.lowestCommit) : part.lowestCommit;
    about.highestCommit = std::max(about.highestCommit, part.highestCommit);
    any = true;
  }
  return SealRunOfParts(work, about, fences, permissionsFrom, displayPath);
}
