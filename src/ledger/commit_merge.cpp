#include "ledger/commit_merge.h"

#include <algorithm>

namespace {

bool NextEntry(MergeSource& source, RunEntry& entry) {
  if (!source.fromPacket) return NextRunEntry(source.run, entry);
  entry.commit = source.commit;
  return NextMergedDigest(source.packet, entry.identity);
}

bool Later(const MergeHead& a, const MergeHead& b) {
  return b.entry.identity < a.entry.identity;
}

// The files are kept in the merge, whose readers point to them: `from` never grows past the room
// reserved for it.
void AddPacketSource(CommitMerge& merge, const std::vector<const DigestFile*>& files,
                     std::uint32_t commit, std::uint64_t fromHigh, std::size_t buffer) {
  std::string scratch;
  std::vector<const DigestFile*> parts;
  for (const DigestFile* file : files) {
    const std::uint64_t place = fromHigh == 0 ? 0 : FirstAtOrAbove(*file, fromHigh, scratch);
    merge.from.push_back(DigestsFrom(*file, place));
    parts.push_back(&merge.from.back());
  }
  merge.sources.emplace_back();
  merge.sources.back().fromPacket = true;
  merge.sources.back().commit = commit;
  StartDigestMerge(merge.sources.back().packet, parts, buffer);
}

}  // namespace

void StartCommitMerge(CommitMerge& merge, const LedgerManifest& manifest,
                      const CommitSources& sources, std::uint64_t fromHigh,
                      std::size_t packetBuffer) {
  merge.manifest = &manifest;
  merge.sources.clear();
  merge.sources.reserve(sources.runs.size() + 2);
  merge.heap.clear();
  merge.pending = false;
  merge.from.clear();
  merge.from.reserve(sources.packet.size() + 1);
  if (!sources.packet.empty()) {
    AddPacketSource(merge, sources.packet, sources.commit, fromHigh, packetBuffer);
  }
  if (sources.first != nullptr && sources.first->count > 0) {
    AddPacketSource(merge, {sources.first}, 0, fromHigh, packetBuffer);
  }
  for (LedgerRunFile* run : sources.runs) {
    merge.sources.emplace_back();
    StartRunReaderAt(merge.sources.back().run, *run, fromHigh);
  }
  for (std::size_t i = 0; i < merge.sources.size(); ++i) {
    MergeHead head{{}, i};
    bool any = NextEntry(merge.sources[i], head.entry);
    while (any && DigestHigh(head.entry.identity) < fromHigh) {
      any = NextEntry(merge.sources[i], head.entry);
    }
    if (any) merge.heap.push_back(head);
  }
  std::make_heap(merge.heap.begin(), merge.heap.end(), Later);
}

bool NextCommitEntry(CommitMerge& merge, RunEntry& entry) {
  while (!merge.heap.empty()) {
    std::pop_heap(merge.heap.begin(), merge.heap.end(), Later);
    MergeHead& head = merge.heap.back();
    const RunEntry next = head.entry;
    if (NextEntry(merge.sources[head.source], head.entry)) {
      std::push_heap(merge.heap.begin(), merge.heap.end(), Later);
    } else {
      merge.heap.pop_back();
    }
    if (!CommitCounts(*merge.manifest, next.commit)) continue;
    if (merge.pending && merge.best.identity == next.identity) {
      merge.best.commit = std::min(merge.best.commit, next.commit);
      continue;
    }
    const bool had = merge.pending;
    entry = merge.best;
    merge.best = next;
    merge.pending = true;
    if (had) return true;
  }
  if (!merge.pending) return false;
  entry = merge.best;
  merge.pending = false;
  return true;
}

bool MergedRunMetDamage(const CommitMerge& merge, const CommitSources& sources, std::size_t run) {
  // The runs are the last sources, in their order.
  return merge.sources[merge.sources.size() - sources.runs.size() + run].run.damaged;
}

void MarkRunsDamaged(const CommitMerge& merge, const CommitSources& sources) {
  for (std::size_t i = 0; i < sources.runs.size(); ++i) {
    if (MergedRunMetDamage(merge, sources, i)) sources.runs[i]->damaged = true;
  }
}
