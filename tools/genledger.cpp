// kestran-genledger: writes a ledger of counted messages that holds COUNT random identities and
// belongs to no database, for the benchmarks: a run whose database is missing uses it as it is.
// The ledger is the folder OUT as kestran writes it: one run of every identity, recorded by
// commit 1, the filter and the manifest with its copy. The identities come from std::mt19937_64,
// whose sequence the C++ standard fixes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ledger/ledger_files.h"
#include "ledger/ledger_manifest.h"
#include "ledger/ledger_run.h"
#include "ledger/seen_filter.h"
#include "system/files.h"
#include "system/stop.h"

namespace {

constexpr std::uint64_t kMaxCount = 100'000'000;  // 1.6 GB of identities, sorted in memory

struct Identity {
  std::uint64_t high;  // the identity's first eight bytes, as a big-endian number
  std::uint64_t low;
  bool operator<(const Identity& other) const {
    return high != other.high ? high < other.high : low < other.low;
  }
  bool operator==(const Identity& other) const { return high == other.high && low == other.low; }
};

void PutBigEndian(std::uint64_t value, unsigned char* out) {
  for (int i = 7; i >= 0; --i, value >>= 8) out[i] = static_cast<unsigned char>(value & 0xff);
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: kestran-genledger OUT COUNT [SEED]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
  const std::uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1995;
  if (count > kMaxCount) {
    std::fprintf(stderr, "kestran-genledger: at most %llu identities\n",
                 static_cast<unsigned long long>(kMaxCount));
    return 2;
  }
  std::mt19937_64 random(seed);
  std::vector<Identity> identities(count);
  for (Identity& identity : identities) identity = Identity{random(), random()};
  std::sort(identities.begin(), identities.end());
  identities.erase(std::unique(identities.begin(), identities.end()), identities.end());

  try {
    if (!MakeDirectoryOrStop(folder)) {
      std::fprintf(stderr, "kestran-genledger: %s is there already\n", folder.c_str());
      return 1;
    }
    LedgerManifest manifest;
    manifest.generation = 1;
    manifest.nextCommit = 2;
    manifest.nextRun = 1;
    manifest.filterTag = 1;
    manifest.filterCovers = 2;
    manifest.commits.push_back(ManifestCommit{1, DatabaseState{}});
    SeenFilter filter;
    SizeLedgerFilter(filter, identities.size());
    if (!identities.empty()) {
      RunWriter writer;
      StartRunWriter(writer, folder + "/run", manifest.nextRun, folder);
      for (const Identity& identity : identities) {
        RunEntry entry;
        PutBigEndian(identity.high, entry.identity.bytes);
        PutBigEndian(identity.low, entry.identity.bytes + 8);
        entry.commit = 1;
        WriteRunEntry(writer, entry);
        AddToSeenFilter(filter, entry.identity);
      }
      manifest.runs.push_back(FinishRunWriter(
          writer, folder + "/run-" + std::to_string(manifest.nextRun), std::string()));
      ++manifest.nextRun;
    }
    SaveSeenFilter(filter, manifest.filterTag, folder + "/filter", folder, std::string());
    const std::string bytes = ManifestBytes(manifest);
    WriteWhole(folder + "/manifest", bytes);
    WriteWhole(folder + "/manifest.copy", bytes);
  } catch (const Stop&) {
    std::fprintf(stderr, "kestran-genledger: %s could not be written\n", folder.c_str());
    return 1;
  }
  std::printf("%s: %zu identities\n", folder.c_str(), identities.size());
  return 0;
}
