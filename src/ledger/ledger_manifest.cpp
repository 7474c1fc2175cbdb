#include "ledger/ledger_manifest.h"

#include <algorithm>
#include <cstring>

#include "ledger/ledger_bytes.h"

namespace {

constexpr std::size_t kLongestTitle = 1024;
constexpr std::uint64_t kMostRuns = 1 << 16;
constexpr std::uint64_t kMostGone = 1 << 16;
constexpr std::uint32_t kLastCommit = std::uint32_t{1} << 31;
constexpr std::uint64_t kLastRun = std::uint64_t{1} << 40;

}  // namespace

std::string ManifestBytes(const LedgerManifest& manifest) {
  std::string bytes(kManifestMagic);
  PutNumber(bytes, manifest.generation, 8);
  PutNumber(bytes, manifest.nextCommit, 4);
  PutNumber(bytes, manifest.nextRun, 8);
  PutNumber(bytes, manifest.filterTag, 8);
  PutNumber(bytes, manifest.filterCovers, 8);
  PutNumber(bytes, manifest.runs.size(), 4);
  for (const ManifestRun& run : manifest.runs) {
    PutNumber(bytes, run.number, 8);
    PutNumber(bytes, run.count, 8);
    PutNumber(bytes, run.lowestCommit, 4);
    PutNumber(bytes, run.highestCommit, 4);
    PutNumber(bytes, run.headerCheck, 8);
  }
  PutNumber(bytes, manifest.commits.size(), 4);
  for (const ManifestCommit& commit : manifest.commits) {
    PutNumber(bytes, commit.number, 4);
    bytes += commit.database.there ? '\1' : '\0';
    bytes.append(reinterpret_cast<const char*>(commit.database.digest.bytes), kDigestSize);
    const std::size_t titleSize = std::min(commit.database.title.size(), kLongestTitle);
    PutNumber(bytes, titleSize, 2);
    bytes.append(commit.database.title, 0, titleSize);
  }
  PutNumber(bytes, manifest.gone.size(), 4);
  for (const GoneCommits& gone : manifest.gone) {
    PutNumber(bytes, gone.from, 4);
    PutNumber(bytes, gone.to, 4);
  }
  PutNumber(bytes, Checksum(bytes), 8);
  return bytes;
}

bool ReadManifest(std::string_view bytes, LedgerManifest& manifest) {
  manifest = LedgerManifest();
  if (bytes.size() < kManifestMagic.size() + 8 || bytes.size() > kLargestManifest ||
      bytes.substr(0, kManifestMagic.size()) != kManifestMagic) {
    return false;
  }
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  if (Checksum(body) != NumberAt(bytes, body.size(), 8)) return false;
  ByteReader reader{body, kManifestMagic.size()};
  manifest.generation = reader.Number(8);
  manifest.nextCommit = static_cast<std::uint32_t>(reader.Number(4));
  manifest.nextRun = reader.Number(8);
  manifest.filterTag = reader.Number(8);
  manifest.filterCovers = reader.Number(8);
  // Numbers that a commit could not count on from are no manifest this program wrote.
  if (manifest.nextCommit >= kLastCommit || manifest.nextRun >= kLastRun) return false;
  // A saved filter holds only runs written before it: one said to hold later runs would hide their
  // identities from every lookup.
  if (manifest.filterCovers > manifest.nextRun) return false;
  const std::uint64_t runs = reader.Number(4);
  if (runs > kMostRuns) return false;
  for (std::uint64_t i = 0; i < runs && !reader.failed; ++i) {
    ManifestRun run;
    run.number = reader.Number(8);
    run.count = reader.Number(8);
    run.lowestCommit = static_cast<std::uint32_t>(reader.Number(4));
    run.highestCommit = static_cast<std::uint32_t>(reader.Number(4));
    run.headerCheck = reader.Number(8);
    // Two runs of one number would be one file.
    for (const ManifestRun& other : manifest.runs) {
      if (other.number == run.number) return false;
    }
    if (run.number >= manifest.nextRun || run.lowestCommit > run.highestCommit ||
        run.highestCommit >= manifest.nextCommit) {
      return false;
    }
    manifest.runs.push_back(run);
  }
  const std::uint64_t commits = reader.Number(4);
  if (commits > kRememberedCommits) return false;
  for (std::uint64_t i = 0; i < commits && !reader.failed; ++i) {
    ManifestCommit commit;
    commit.number = static_cast<std::uint32_t>(reader.Number(4));
    const std::string_view there = reader.Bytes(1);
    commit.database.there = !there.empty() && there[0] != '\0';
    const std::string_view digest = reader.Bytes(kDigestSize);
    if (!digest.empty()) std::memcpy(commit.database.digest.bytes, digest.data(), kDigestSize);
    const std::uint64_t titleSize = reader.Number(2);
    if (titleSize > kLongestTitle) return false;
    commit.database.title = std::string(reader.Bytes(static_cast<std::size_t>(titleSize)));
    if (commit.number >= manifest.nextCommit ||
        (!manifest.commits.empty() && commit.number <= manifest.commits.back().number)) {
      return false;
    }
    manifest.commits.push_back(std::move(commit));
  }
  const std::uint64_t gone = reader.Number(4);
  if (gone > kMostGone) return false;
  for (std::uint64_t i = 0; i < gone && !reader.failed; ++i) {
    GoneCommits range;
    range.from = static_cast<std::uint32_t>(reader.Number(4));
    range.to = static_cast<std::uint32_t>(reader.Number(4));
    if (range.from > range.to) return false;
    manifest.gone.push_back(range);
  }
  return !reader.failed && reader.at == body.size() && manifest.nextRun > 0;
}

bool CommitCounts(const LedgerManifest& manifest, std::uint32_t commit) {
  for (const GoneCommits& gone : manifest.gone) {
    if (commit >= gone.from && commit <= gone.to) return false;
  }
  return true;
}
