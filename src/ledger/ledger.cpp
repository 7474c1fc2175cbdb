#include "ledger/ledger.h"

#include <algorithm>
#include <cstring>

#include "ledger/commit_merge.h"
#include "ledger/digest_merge.h"
#include "ledger/ledger_bytes.h"
#include "ledger/ledger_files.h"
#include "ledger/run_in_parts.h"
#include "system/locks.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "system/worker_thread.h"
#include "text/text_number.h"

namespace {

// The first layout: one file, a 48-byte header ("KESTRAN SEEN v1" and a line feed; the digest of
// the database it belongs to, or a flag that it belongs to none; the number of identities), then
// the identities, 16 bytes each, in ascending order.
constexpr std::string_view kFirstMagic = "KESTRAN SEEN v1\n";
constexpr std::size_t kFirstHeaderSize = 48;
constexpr std::size_t kThereAt = 32;
constexpr std::size_t kCountAt = 40;
// The table of the packet's newest identities: 512 KiB, spilled to a sorted run when 3/4 full. An
// identity's first slot is its top 15 bits, and a full slot sends it on to the next, past the end
// into an overflow rather than round to the start: the slots hold the identities nearly in order,
// so a spill sorts them by insertion in about one pass.
constexpr int kSlotBits = 15;
constexpr std::size_t kTableSlots = std::size_t{1} << kSlotBits;
constexpr std::size_t kOverflowSlots = 1024;
constexpr std::size_t kTableSpill = kTableSlots / 4 * 3;
constexpr std::size_t kFileBuffer = 256 * 1024;
// A message takes two blocks at least: the bound of what a message file can add.
constexpr std::uint64_t kSmallestMessage = 256;
constexpr std::size_t kLongestTitle = 1024;
// A run is merged with the new one while it holds fewer than twice as many identities as the runs
// after it together.
constexpr std::uint64_t kMergeRatio = 2;
// The saved filter is written again once the runs it does not hold have this many identities.
constexpr std::uint64_t kLeftOutOfFilter = 1 << 16;
constexpr std::uint64_t kMostMergeParts = 8;
// The read buffers of the packet's runs in a merge from start to end.
constexpr std::size_t kPacketMergeBuffers = 256 * 1024;

constexpr char kManifestName[] = "manifest";
constexpr char kCopyName[] = "manifest.copy";
constexpr char kFilterName[] = "filter";
constexpr char kRunPrefix[] = "run-";

struct FirstHeader {
  DatabaseState belongsTo;
  std::uint64_t count = 0;
};

// The header of a ledger file of the first layout; false when the file is no whole one.
bool ReadFirstHeader(const OpenFile& file, const std::string& path, FirstHeader& header) {
  char bytes[kFirstHeaderSize];
  if (ReadFullOrStop(file, bytes, kFirstHeaderSize, 0, path) < kFirstHeaderSize) return false;
  if (std::string_view(bytes, kFirstMagic.size()) != kFirstMagic) return false;
  std::memcpy(header.belongsTo.digest.bytes, bytes + kFirstMagic.size(), kDigestSize);
  header.belongsTo.there = bytes[kThereAt] != '\0';
  header.count = NumberAt(std::string_view(bytes, kFirstHeaderSize), kCountAt, 8);
  const std::uint64_t size = FileSize(file);
  return size >= kFirstHeaderSize && (size - kFirstHeaderSize) % kDigestSize == 0 &&
         (size - kFirstHeaderSize) / kDigestSize == header.count;
}

bool SameBytes(const DatabaseState& a, const DatabaseState& b) {
  return a.there == b.there && (!a.there || a.digest == b.digest);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

std::string RunName(std::uint64_t number) {
  return kRunPrefix + std::to_string(number);
}

// The run number of a name "run-N"; 0 for any other name.
std::uint64_t RunNumberOf(const std::string& name) {
  const std::size_t prefix = std::strlen(kRunPrefix);
  if (name.size() <= prefix || name.size() > prefix + 19 ||
      name.compare(0, prefix, kRunPrefix) != 0 || name[prefix] == '0') {
    return 0;
  }
  std::uint64_t number = 0;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    number = number * 10 + static_cast<std::uint64_t>(name[i] - '0');
  }
  return number;
}

// Moves a damaged part out of the ledger's names, so that no later run meets it, and says so in
// one warning. A part that cannot be moved is left, and the warning says that too.
void SetAside(const std::string& path, const std::string& shown, const std::string& what,
              const std::string& consequence) {
  std::string moved;
  for (int attempt = 0; attempt < 10 && moved.empty(); ++attempt) {
    const std::string to = path + ".damaged" + (attempt == 0 ? "" : "-" + std::to_string(attempt));
    if (TryRenameTo(path, to)) moved = to;
  }
  const std::string where = moved.empty() ? ": it could not be moved aside"
                                          : ": set aside as " + shown + moved.substr(path.size());
  ReportOnStandardError("warning: " + shown + " " + what + where + "; " + consequence);
}

// What a name of the ledger holds.
enum class PartKind { kMissing, kRegular, kFolder, kWrong };

PartKind KindOfPart(const std::string& path, OpenFile& file) {
  file = OpenIfOpens(path);
  if (file.fd < 0)
    return KindOfEntry(path) == EntryKind::kNone ? PartKind::kMissing : PartKind::kWrong;
  switch (KindOfOpenFile(file)) {
    case EntryKind::kRegular:
      return PartKind::kRegular;
    case EntryKind::kDirectory:
      return PartKind::kFolder;
    default:
      return PartKind::kWrong;
  }
}

std::string ReadWhole(const OpenFile& file, const std::string& path, std::size_t limit) {
  const std::size_t size = FileSize(file);
  if (size > limit) return {};
  std::string bytes(size, '\0');
  bytes.resize(ReadFullOrStop(file, bytes.data(), size, 0, path));
  return bytes;
}

std::size_t FirstSlot(const Digest& identity) {
  return static_cast<std::size_t>(DigestHigh(identity) >> (64 - kSlotBits));
}

void ClearTable(Ledger& ledger) {
  ledger.table.assign(kTableSlots + kOverflowSlots, Digest{});
  ledger.tableCount = 0;
  ledger.zeroRecorded = false;
}

// The identity's slot, or the empty slot it would take; the table's size when the overflow is full.
std::size_t SlotOf(const Ledger& ledger, const Digest& identity, bool& found) {
  found = false;
  if (identity == Digest{}) {
    found = ledger.zeroRecorded;
    return 0;
  }
  std::size_t slot = FirstSlot(identity);
  for (; slot < ledger.table.size() && ledger.table[slot] != Digest{}; ++slot) {
    if (ledger.table[slot] == identity) {
      found = true;
      break;
    }
  }
  return slot;
}

// Writes the packet's identities in order into a new work file beside the ledger and indexes them.
struct PacketRunWriter {
  Ledger& ledger;
  PacketRun& run;
  bool any = false;
  Digest last;
};

void StartPacketRun(PacketRunWriter& writer) {
  StartWorkFile(writer.ledger.writer, writer.run.work, writer.ledger.path,
                writer.ledger.displayPath);
  writer.run.digests = DigestFile{&writer.run.work.file, writer.ledger.displayPath, 0, 0, {}};
}

// Identities come in ascending order; one equal to the one before is left out.
void WriteToPacketRun(PacketRunWriter& writer, const Digest& identity) {
  if (writer.any && identity == writer.last) return;
  IndexDigest(writer.run.digests, writer.run.digests.count, identity);
  ++writer.run.digests.count;
  WriteLines(writer.ledger.writer,
             std::string_view(reinterpret_cast<const char*>(identity.bytes), kDigestSize));
  writer.last = identity;
  writer.any = true;
}

// The threads a merge of the packet's runs, or the commit's, may take: one for every 2^16
// identities it merges, at most eight and as many as the machine has processors.
std::size_t MergeParts(const Ledger& ledger, std::uint64_t merged) {
  if (ledger.mergeParts != 0) return ledger.mergeParts;
  const std::uint64_t byCount = merged >> 16;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>({byCount, kMostMergeParts, UsableProcessors()}));
}

// The packet's newest runs, that many, merged into one of the next level.
void MergeNewestPacketRuns(Ledger& ledger, std::size_t count) {
  auto merged = std::make_unique<PacketRun>();
  PacketRunWriter writer{ledger, *merged, false, {}};
  StartPacketRun(writer);
  const std::size_t from = ledger.packetRuns.size() - count;
  std::vector<const DigestFile*> files;
  std::uint64_t identities = 0;
  for (std::size_t i = from; i < ledger.packetRuns.size(); ++i) {
    files.push_back(&ledger.packetRuns[i]->digests);
    identities += ledger.packetRuns[i]->digests.count;
  }
  const std::size_t parts = MergeParts(ledger, identities);
  if (parts >= 2) {
    // The packet's runs hold each identity once: the parts know their places in the merged run.
    MergeDigestsInParts(files, merged->work.file, ledger.displayPath, merged->digests, parts);
    merged->work.size = merged->digests.count * kDigestSize;
  } else {
    DigestMerge merge;
    StartDigestMerge(merge, files);
    for (Digest identity; NextMergedDigest(merge, identity);) WriteToPacketRun(writer, identity);
    FinishWorkFile(ledger.writer);
  }
  merged->level = ledger.packetRuns.back()->level + 1;
  ledger.packetRuns.resize(from);
  ledger.packetRuns.push_back(std::move(merged));
}

// The table's identities, sorted, become the packet's newest run.
void WriteTableRun(Ledger& ledger) {
  std::vector<Digest>& table = ledger.table;
  std::size_t kept = 0;
  for (const Digest& identity : table) {
    if (identity != Digest{}) table[kept++] = identity;
  }
  // Out of order only within a run of full slots: an insertion sort moves each a few places.
  for (std::size_t i = 1; i < kept; ++i) {
    const Digest identity = table[i];
    std::size_t at = i;
    for (; at > 0 && identity < table[at - 1]; --at) table[at] = table[at - 1];
    table[at] = identity;
  }
  auto run = std::make_unique<PacketRun>();
  PacketRunWriter writer{ledger, *run, false, {}};
  StartPacketRun(writer);
  if (ledger.zeroRecorded) WriteToPacketRun(writer, Digest{});
  for (std::size_t i = 0; i < kept; ++i) WriteToPacketRun(writer, table[i]);
  FinishWorkFile(ledger.writer);
  ledger.packetRuns.push_back(std::move(run));
}

// The table becomes a run and is emptied for the identities after it.
// A packet larger than its filter was sized for would let most lookups through to its runs: once
// the filter keeps fewer than 16 bits an identity for the next table's worth, it is made again,
// larger, from the runs, which then hold every identity of the packet. Each time it doubles at
// least, so the identities are added again about once in all.
void GrowPacketFilterFromRuns(Ledger& ledger) {
  if (PacketFilterHasRoom(ledger.packetFilter, kTableSpill)) return;
  GrowPacketFilter(ledger.packetFilter, ledger.packetFilter.added + kTableSpill);
  for (const auto& run : ledger.packetRuns) {
    DigestReader reader;
    StartDigestReader(reader, run->digests);
    for (Digest identity; NextDigest(reader, identity);) {
      AddToSeenFilter(ledger.packetFilter, identity);
    }
  }
}

void SpillTable(Ledger& ledger) {
  WriteTableRun(ledger);
  ClearTable(ledger);
  GrowPacketFilterFromRuns(ledger);
  // The newest runs, once there are mergeWidth of one level, are merged into one of the next: an
  // identity is written again once for every mergeWidth times as many spills, not at every
  // doubling as merging in pairs did, and a packet of up to mergeWidth spills is merged once, by
  // the commit. A lookup that the filter lets through reads fewer than mergeWidth runs a level.
  const std::size_t width = ledger.mergeWidth;
  for (std::size_t count = ledger.packetRuns.size();
       count >= width &&
       ledger.packetRuns[count - width]->level == ledger.packetRuns[count - 1]->level;
       count = ledger.packetRuns.size()) {
    MergeNewestPacketRuns(ledger, width);
  }
}

// True when a run of the ledger holds the identity from a commit that still counts.
bool InLedgerRuns(Ledger& ledger, const Digest& identity) {
  for (const auto& run : ledger.runs) {
    std::uint32_t commit = 0;
    const bool wasDamaged = run->damaged;
    const bool found = FindInRun(*run, identity, commit, ledger.scratch);
    if (run->damaged && !wasDamaged) {
      ReportOnStandardError("warning: " + ledger.displayPath + "/" + RunName(run->about.number) +
                            " is damaged: set aside at the end of the packet; the messages of "
                            "its damaged part are counted again");
      ledger.repaired = true;
    }
    if (found && CommitCounts(ledger.manifest, commit)) return true;
  }
  return false;
}

// Writes the manifest and its copy, each flushed to disk, the manifest first.
void WriteManifest(Ledger& ledger, const std::string& folder, const std::string& permissionsFrom) {
  ++ledger.manifest.generation;
  const std::string bytes = ManifestBytes(ledger.manifest);
  for (const char* name : {kManifestName, kCopyName}) {
    const std::string path = InFolder(folder, name);
    WorkFile work;
    work.file = CreateFileBesideOrStop(path, work.path);
    WriteAllOrStop(work.file, bytes.data(), bytes.size(), ledger.displayPath);
    CopyPermissionsOrStop(work.file, permissionsFrom, ledger.displayPath);
    FlushToDiskOrStop(work.file, ledger.displayPath);
    RenameOverOrStop(work.path, path);
    work.path.clear();
    FlushDirectoryOf(path);
  }
}

std::string PermissionsFrom(const Ledger& ledger) {
  return ledger.database.there ? ledger.databaseFile : std::string();
}

void AddRunToFilter(Ledger& ledger, LedgerRunFile& run) {
  RunReader reader;
  StartRunReader(reader, run);
  RunEntry entry;
  while (NextRunEntry(reader, entry)) AddToSeenFilter(ledger.filter, entry.identity);
  if (reader.damaged) run.damaged = true;
}

// The filter made again from every run.
void RebuildFilter(Ledger& ledger, std::uint64_t more) {
  std::uint64_t identities = more;
  for (const auto& run : ledger.runs) identities += run->about.count;
  SizeLedgerFilter(ledger.filter, identities);
  for (const auto& run : ledger.runs) AddRunToFilter(ledger, *run);
  ledger.filterGood = true;
  ledger.filterSaved = false;
}

void OpenFilter(Ledger& ledger) {
  const std::string path = InFolder(ledger.path, kFilterName);
  const FilterLoad load = LoadSeenFilter(ledger.filter, ledger.manifest.filterTag, path);
  ledger.filterSaved = load == FilterLoad::kLoaded;
  ledger.filterGood = ledger.filterSaved;
  if (ledger.filterGood) {
    for (const auto& run : ledger.runs) {
      if (run->about.number >= ledger.manifest.filterCovers) AddRunToFilter(ledger, *run);
    }
    return;
  }
  // A filter of another tag is one that a killed commit wrote, and a missing one was lost with a
  // power failure before it reached the disk; any other is damaged.
  if (load == FilterLoad::kDamaged) {
    ReportOnStandardError("warning: " + ledger.displayPath + "/" + kFilterName +
                          " is damaged: it is made again from the runs");
  } else if (load == FilterLoad::kNoFile) {
    SetAside(path, ledger.displayPath + "/" + kFilterName, "is no file of the ledger",
             "it is made again from the runs");
  }
  RebuildFilter(ledger, 0);
  ledger.repaired = true;
}

// The runs the manifest names, opened; a run that is missing or not the one named is set aside.
void OpenRuns(Ledger& ledger) {
  std::vector<ManifestRun> kept;
  for (const ManifestRun& about : ledger.manifest.runs) {
    auto run = std::make_unique<LedgerRunFile>();
    const std::string path = InFolder(ledger.path, RunName(about.number));
    if (!OpenRunFile(*run, path, about)) {
      run->file = OpenFile();
      const std::string shown = ledger.displayPath + "/" + RunName(about.number);
      if (KindOfEntry(path) == EntryKind::kNone) {
        ReportOnStandardError("warning: " + shown + " is missing: the " +
                              std::to_string(about.count) +
                              " identities it held are counted again");
      } else {
        SetAside(path, shown, "is damaged", "the messages it held are counted again");
      }
      ledger.repaired = true;
      ledger.filterSaved = false;
      continue;
    }
    kept.push_back(about);
    ledger.runs.push_back(std::move(run));
  }
  ledger.manifest.runs = kept;
}

// What a killed commit left in the folder: runs no manifest names and unfinished files.
void RemoveUnnamedParts(Ledger& ledger) {
  for (const char* name : {kManifestName, kCopyName, kFilterName, "run"}) {
    RemoveLeftovers(InFolder(ledger.path, name));
  }
  for (const std::string& name : DirectoryNames(ledger.path + "/")) {
    const std::uint64_t number = RunNumberOf(name);
    if (number == 0) continue;
    const bool named =
        std::any_of(ledger.manifest.runs.begin(), ledger.manifest.runs.end(),
                    [number](const ManifestRun& run) { return run.number == number; });
    if (named) continue;
    const std::string path = InFolder(ledger.path, name);
    if (KindOfEntry(path) == EntryKind::kRegular) {
      RemoveQuietly(path);
    } else {
      SetAside(path, ledger.displayPath + "/" + name, "is no file of the ledger",
               "nothing it held is read");
    }
  }
}

// The latest commit whose database this one is: by its bytes, or, after a hand edit of person
// lines, by its title line. Commits that never had one match only a missing database.
const ManifestCommit* CommitOfDatabase(const LedgerManifest& manifest,
                                       const DatabaseState& database) {
  for (auto commit = manifest.commits.rbegin(); commit != manifest.commits.rend(); ++commit) {
    if (SameBytes(commit->database, database)) return &*commit;
  }
  if (!database.there || database.title.empty()) return nullptr;
  for (auto commit = manifest.commits.rbegin(); commit != manifest.commits.rend(); ++commit) {
    if (commit->database.there && commit->database.title == database.title) return &*commit;
  }
  return nullptr;
}

// The identities of the commits after this one count no more.
void GoBackTo(Ledger& ledger, std::uint32_t commit) {
  LedgerManifest& manifest = ledger.manifest;
  if (commit + 1 < manifest.nextCommit) {
    manifest.gone.push_back(GoneCommits{commit + 1, manifest.nextCommit - 1});
  }
  while (!manifest.commits.empty() && manifest.commits.back().number > commit) {
    manifest.commits.pop_back();
  }
  // A run of gone commits alone is read no more.
  std::vector<ManifestRun> kept;
  for (const ManifestRun& run : manifest.runs) {
    if (run.lowestCommit <= commit) {
      kept.push_back(run);
    } else {
      ledger.obsolete.push_back(InFolder(ledger.path, RunName(run.number)));
    }
  }
  manifest.runs = kept;
}

// Decides which commit the database belongs to, going back to it when it is not the latest.
void FindDatabaseCommit(Ledger& ledger) {
  const LedgerManifest& manifest = ledger.manifest;
  const ManifestCommit* commit = CommitOfDatabase(manifest, ledger.database);
  if (commit == nullptr) {
    if (!ledger.database.there) {  // deleting the database forgets what it counted
      LedgerManifest& fresh = ledger.manifest;
      for (const ManifestRun& run : fresh.runs) {
        ledger.obsolete.push_back(InFolder(ledger.path, RunName(run.number)));
      }
      fresh.runs.clear();
      fresh.gone.clear();
      fresh.commits.clear();
      fresh.commits.push_back(ManifestCommit{fresh.nextCommit++, ledger.database});
      return;
    }
    ReportOnStandardError("warning: " + ledger.databaseDisplay + " was changed after its ledger " +
                          ledger.displayPath + " was written: the ledger is kept as it is");
    return;
  }
  if (commit == &manifest.commits.back()) return;
  const std::uint32_t number = commit->number;
  const std::uint32_t latest = manifest.commits.back().number;
  if (ledger.database.there) {
    ReportOnStandardError(ledger.databaseDisplay + " is the database of commit " +
                          std::to_string(number) + " of its ledger, not of the latest, " +
                          std::to_string(latest) + ": the ledger went back to commit " +
                          std::to_string(number) +
                          ", and what the commits after it counted is counted again");
  }
  GoBackTo(ledger, number);
}

// Reads the ledger's folder; false when it holds no manifest that can be read.
bool ReadManifests(Ledger& ledger) {
  LedgerManifest best;
  bool found = false;
  for (const char* name : {kManifestName, kCopyName}) {
    const std::string path = InFolder(ledger.path, name);
    OpenFile file;
    const PartKind kind = KindOfPart(path, file);
    if (kind == PartKind::kMissing) continue;
    LedgerManifest manifest;
    if (kind != PartKind::kRegular ||
        !ReadManifest(ReadWhole(file, path, kLargestManifest), manifest)) {
      file = OpenFile();
      SetAside(path, ledger.displayPath + "/" + name, "is damaged",
               "the ledger is read from the rest");
      ledger.repaired = true;
      continue;
    }
    if (!found || manifest.generation > best.generation) best = manifest;
    found = true;
  }
  ledger.manifest = best;
  return found;
}

// A manifest made from the runs the folder holds, when no manifest can be read: every identity
// counts, and no commit is remembered.
void RecoverFromRuns(Ledger& ledger) {
  LedgerManifest& manifest = ledger.manifest;
  manifest = LedgerManifest();
  for (const std::string& name : DirectoryNames(ledger.path + "/")) {
    const std::uint64_t number = RunNumberOf(name);
    if (number == 0) continue;
    ManifestRun about;
    if (!ReadRunHeader(InFolder(ledger.path, name), number, about)) continue;
    manifest.runs.push_back(about);
    manifest.nextRun = std::max(manifest.nextRun, number + 1);
    manifest.nextCommit = std::max(manifest.nextCommit, about.highestCommit + 1);
  }
  std::sort(manifest.runs.begin(), manifest.runs.end(),
            [](const ManifestRun& a, const ManifestRun& b) { return a.number < b.number; });
  manifest.commits.push_back(ManifestCommit{manifest.nextCommit++, ledger.database});
}

// A ledger with no commit yet: the database as it stands is commit 0.
void StartEmpty(Ledger& ledger) {
  ledger.manifest = LedgerManifest();
  ledger.manifest.commits.push_back(ManifestCommit{0, ledger.database});
}

// The first layout's file, read in place: its identities go into the filter and its index, checked
// to be in order; it is commit 0, of the database it names. False when it is damaged.
bool OpenFirstLayout(Ledger& ledger, OpenFile file, const FirstHeader& header) {
  ledger.firstLayout = true;
  ledger.firstFile = std::move(file);
  ledger.first = DigestFile{&ledger.firstFile, ledger.displayPath, kFirstHeaderSize, 0, {}};
  DatabaseState belongsTo = header.belongsTo;
  if (SameBytes(belongsTo, ledger.database)) belongsTo.title = ledger.database.title;
  ledger.manifest = LedgerManifest();
  ledger.manifest.commits.push_back(ManifestCommit{0, belongsTo});
  SizeLedgerFilter(ledger.filter, header.count);
  ledger.filterGood = true;
  // A database that is not there starts afresh: deleting it forgets what it counted.
  if (!ledger.database.there && belongsTo.there) {
    ledger.manifest.commits.push_back(
        ManifestCommit{ledger.manifest.nextCommit++, ledger.database});
    return true;
  }
  if (ledger.database.there && !SameBytes(belongsTo, ledger.database)) {
    ReportOnStandardError("warning: " + ledger.databaseDisplay + " was changed after its ledger " +
                          ledger.displayPath + " was written: the ledger is kept as it is");
    ledger.manifest.commits.push_back(
        ManifestCommit{ledger.manifest.nextCommit++, ledger.database});
  }
  ledger.first.count = header.count;
  DigestReader reader;
  StartDigestReader(reader, ledger.first);
  Digest identity;
  Digest before;
  for (std::uint64_t number = 0; NextDigest(reader, identity); ++number) {
    if (number > 0 && !(before < identity)) {
      ledger.firstFile = OpenFile();
      ledger.first = DigestFile();
      ledger.firstLayout = false;
      SetAside(ledger.path, ledger.displayPath, "is damaged (out of order)",
               "it starts empty, and every message of this packet is counted");
      SizeLedgerFilter(ledger.filter, 0);
      StartEmpty(ledger);
      return false;
    }
    AddToSeenFilter(ledger.filter, identity);
    IndexDigest(ledger.first, number, identity);
    before = identity;
  }
  return true;
}

// The sources of the commit's new run: the packet's runs, the first layout's identities and the
// chosen runs of the ledger.
CommitSources SourcesOfCommit(Ledger& ledger, std::uint32_t commit,
                              const std::vector<bool>& chosen) {
  CommitSources sources;
  for (const auto& run : ledger.packetRuns) sources.packet.push_back(&run->digests);
  sources.commit = commit;
  if (ledger.first.count > 0) sources.first = &ledger.first;
  for (std::size_t i = 0; i < ledger.runs.size(); ++i) {
    if (chosen[i]) sources.runs.push_back(ledger.runs[i].get());
  }
  return sources;
}

// The new run merged from start to end on this thread, its entries of the packet added to the
// filter unless it is made again after.
ManifestRun WriteMergedRun(Ledger& ledger, const CommitSources& sources, std::uint64_t number,
                           const std::string& folder, bool rebuild,
                           const std::string& permissionsFrom) {
  RunWriter writer;
  StartRunWriter(writer, InFolder(folder, "run"), number, ledger.displayPath);
  CommitMerge merge;
  StartCommitMerge(merge, ledger.manifest, sources, 0, kPacketMergeBuffers);
  for (RunEntry entry; NextCommitEntry(merge, entry);) {
    WriteRunEntry(writer, entry);
    if (!rebuild && entry.commit == sources.commit) AddToSeenFilter(ledger.filter, entry.identity);
  }
  MarkRunsDamaged(merge, sources);
  if (writer.about.count == 0) return ManifestRun();
  return FinishRunWriter(writer, InFolder(folder, RunName(number)), permissionsFrom);
}

// The newest runs, while each is not much larger than the ones after it together, are merged on a
// thread during the scan: at least two, none damaged, and not more identities than the packet's
// file could hold, so that the merge is about done when the scan is.
void StartMergeOfNewestRuns(Ledger& ledger, std::uint64_t messageFileSize) {
  const auto& runs = ledger.runs;
  if (!ledger.folderThere || runs.size() < 2 || BackgroundMergeStarted(ledger.merge)) return;
  std::size_t from = runs.size() - 1;
  std::uint64_t merged = runs[from]->about.count;
  while (from > 0 && runs[from - 1]->about.count < kMergeRatio * merged) {
    --from;
    merged += runs[from]->about.count;
  }
  if (from + 1 == runs.size() || merged > messageFileSize / kSmallestMessage) return;
  std::vector<LedgerRunFile*> inputs;
  for (std::size_t i = from; i < runs.size(); ++i) {
    if (runs[i]->damaged) return;
    inputs.push_back(runs[i].get());
  }
  const std::uint64_t number = ledger.manifest.nextRun++;
  StartBackgroundMerge(ledger.merge, inputs, ledger.manifest, number, InFolder(ledger.path, "run"),
                       ledger.displayPath, PermissionsFrom(ledger));
}

// The runs merged during the scan, when none of them was found damaged since, take their places
// as one run; the ones merged go once the database is replaced.
void TakeMergeOfNewestRuns(Ledger& ledger) {
  BackgroundMerge& merge = ledger.merge;
  if (!BackgroundMergeStarted(merge)) return;
  const bool damaged = std::any_of(merge.runs.begin(), merge.runs.end(),
                                   [](const LedgerRunFile* run) { return run->damaged; });
  const std::string path = InFolder(ledger.path, RunName(merge.number));
  if (damaged) {
    DropBackgroundMerge(merge);
    return;
  }
  if (!FinishBackgroundMerge(merge, path)) return;
  auto run = std::make_unique<LedgerRunFile>();
  if (!OpenRunFile(*run, path, merge.written)) {
    StopWithFailure("Path/File access error", ledger.displayPath);
  }
  std::vector<std::unique_ptr<LedgerRunFile>> runs;
  for (auto& kept : ledger.runs) {
    const bool merged =
        std::find(merge.runs.begin(), merge.runs.end(), kept.get()) != merge.runs.end();
    if (!merged) {
      runs.push_back(std::move(kept));
      continue;
    }
    ledger.obsolete.push_back(InFolder(ledger.path, RunName(kept->about.number)));
    if (run != nullptr) runs.push_back(std::move(run));
  }
  merge.runs.clear();
  ledger.runs = std::move(runs);
}

}  // namespace

std::string LedgerPath(const std::string& databaseFile) {
  return databaseFile + ".seen";
}

std::string PendingLedgerPath(const std::string& databaseFile) {
  return LedgerPath(databaseFile) + ".pending";
}

bool IsLedgerFile(const std::string& entry, const std::string& databaseFile) {
  const std::string ledger = LedgerPath(databaseFile);
  // The folder as the first commit writes it, and a ledger of one file while it steps aside.
  for (const std::string& name :
       {ledger, PendingLedgerPath(databaseFile), ledger + ".new", ledger + ".v1"}) {
    if (SameEntry(entry, name)) return true;
  }
  // Every file in the ledger's folder is one of its parts or a part being written.
  const PathParts parts = SplitPath(entry);
  for (const std::string& folder : {ledger, ledger + ".new"}) {
    if (!parts.directory.empty() && SameDirectory(parts.directory, folder + "/")) return true;
  }
  // The work files of the first layout's commit lie beside the ledger, named as CreateFileBeside
  // names them.
  const std::string prefix = "." + SplitPath(ledger).name + ".new-";
  return parts.name.size() == prefix.size() + 6 &&
         parts.name.compare(0, prefix.size(), prefix) == 0 &&
         SameDirectory(parts.directory, SplitPath(ledger).directory);
}

Digest DigestOfFile(const OpenFile& file, const std::string& path) {
  std::string buffer(kFileBuffer, '\0');
  DigestMaker maker;
  StartDigest(maker);
  for (std::uint64_t offset = 0;;) {
    const std::size_t got =
        ReadSomeOrStop(file, buffer.data(), buffer.size(), static_cast<std::int64_t>(offset), path);
    if (got == 0) break;
    FeedDigest(maker, std::string_view(buffer.data(), got));
    offset += got;
  }
  return EndDigest(maker);
}

DatabaseState DatabaseStateOf(const std::string& databaseFile) {
  const OpenFile file = OpenIfOpens(databaseFile);
  DatabaseState state;
  if (file.fd < 0 || !IsRegularFile(file)) return state;
  state.there = true;
  state.digest = DigestOfFile(file, databaseFile);
  std::string first(kLongestTitle, '\0');
  first.resize(ReadFullOrStop(file, first.data(), first.size(), 0, databaseFile));
  state.title = first.substr(0, first.find_first_of("\r\n"));
  return state;
}

void FinishKilledCommit(const std::string& databaseFile, const std::string& displayPath) {
  const std::string ledgerPath = LedgerPath(databaseFile);
  const std::string pendingPath = PendingLedgerPath(databaseFile);
  RemoveLeftovers(ledgerPath);
  // A change of layout cut short between its two renames: the first layout's file goes back.
  const std::string firstFile = ledgerPath + ".v1";
  if (KindOfEntry(firstFile) == EntryKind::kRegular) {
    if (KindOfEntry(ledgerPath) == EntryKind::kNone) {
      RenameOverOrStop(firstFile, ledgerPath);
    } else if (KindOfEntry(ledgerPath) == EntryKind::kDirectory) {
      RemoveQuietly(firstFile);
    }
  }
  OpenFile pending;
  const PartKind kind = KindOfPart(pendingPath, pending);
  if (kind == PartKind::kMissing) return;
  FirstHeader header;
  OpenFile ledger;
  const bool wholePending =
      kind == PartKind::kRegular && ReadFirstHeader(pending, pendingPath, header);
  // The first layout's commit renamed its pending file over a ledger file; a folder of the new
  // layout was never part of that commit.
  if (!wholePending || KindOfPart(ledgerPath, ledger) == PartKind::kFolder) {
    pending = OpenFile();
    SetAside(pendingPath, displayPath + ".seen.pending",
             wholePending ? "is left from before the ledger became a folder" : "is damaged",
             "it is not read");
    return;
  }
  pending = OpenFile();
  if (!SameBytes(header.belongsTo, DatabaseStateOf(databaseFile))) {
    DeleteFileOrStop(pendingPath);
    return;
  }
  RenameOverOrStop(pendingPath, ledgerPath);
  FlushDirectoryOf(ledgerPath);
}

void OpenLedger(Ledger& ledger, const std::string& databaseFile, const std::string& displayPath,
                bool countAgain) {
  ledger.databaseFile = databaseFile;
  ledger.databaseDisplay = displayPath;
  ledger.path = LedgerPath(databaseFile);
  ledger.displayPath = displayPath + ".seen";
  ledger.countAgain = countAgain;
  ledger.database = DatabaseStateOf(databaseFile);
  ledger.runs.clear();
  ledger.packetRuns.clear();
  ledger.obsolete.clear();
  ledger.added = 0;
  ledger.repaired = false;
  ledger.folderThere = false;
  ledger.firstLayout = false;
  ledger.firstFile = OpenFile();
  ledger.first = DigestFile();
  ledger.filter = SeenFilter();
  ledger.filterGood = false;
  ledger.filterSaved = false;
  ClearTable(ledger);
  StartEmpty(ledger);

  OpenFile file;
  const PartKind kind = KindOfPart(ledger.path, file);
  if (kind == PartKind::kRegular) {
    FirstHeader header;
    if (ReadFirstHeader(file, ledger.path, header)) {
      OpenFirstLayout(ledger, std::move(file), header);
      return;
    } else {
      file = OpenFile();
      SetAside(ledger.path, ledger.displayPath, "is damaged",
               "it starts empty, and every message of this packet is counted");
    }
  } else if (kind == PartKind::kFolder) {
    ledger.folderThere = true;
    if (!ReadManifests(ledger)) {
      RecoverFromRuns(ledger);
      if (ledger.manifest.runs.empty()) {
        // A folder that holds no ledger is not written into: it is set aside whole.
        ledger.folderThere = false;
        SetAside(ledger.path, ledger.displayPath, "is no ledger",
                 "it starts empty, and every message of this packet is counted");
        SizeLedgerFilter(ledger.filter, 0);
        ledger.filterGood = true;
        StartEmpty(ledger);
        return;
      }
      if (!ledger.repaired) {  // no manifest was set aside with a warning of its own
        ReportOnStandardError("warning: " + ledger.displayPath +
                              " has no manifest: its runs are read as they are");
      }
      ledger.repaired = true;
    }
  } else if (kind == PartKind::kWrong) {
    file = OpenFile();
    SetAside(ledger.path, ledger.displayPath, "is no file or folder of a ledger",
             "it starts empty, and every message of this packet is counted");
  } else if (ledger.database.there) {
    ReportOnStandardError("warning: no ledger " + ledger.displayPath + " beside " + displayPath +
                          ": it starts empty, and every message of this packet is counted");
  }
  if (!ledger.folderThere) {
    SizeLedgerFilter(ledger.filter, 0);
    ledger.filterGood = true;
    return;
  }
  FindDatabaseCommit(ledger);
  OpenRuns(ledger);
  RemoveUnnamedParts(ledger);
  OpenFilter(ledger);
  // Going back or setting aside is written at once, so that it is said once.
  if (!ledger.obsolete.empty() || ledger.repaired) {
    if (!ledger.filterSaved) {
      ledger.manifest.filterTag = ledger.manifest.generation + 1;
      ledger.manifest.filterCovers = ledger.manifest.nextRun;
      SaveSeenFilter(ledger.filter, ledger.manifest.filterTag, InFolder(ledger.path, kFilterName),
                     ledger.displayPath, PermissionsFrom(ledger));
      ledger.filterSaved = true;
    }
    WriteManifest(ledger, ledger.path, PermissionsFrom(ledger));
    FinishLedgerCommit(ledger);
    ledger.repaired = false;
  }
}

void StartLedgerScan(Ledger& ledger, std::uint64_t messageFileSize) {
  SizePacketFilter(ledger.packetFilter, messageFileSize / kSmallestMessage);
  if (ledger.table.empty()) ClearTable(ledger);
  StartMergeOfNewestRuns(ledger, messageFileSize);
}

void PrefetchIdentity(const Ledger& ledger, const Digest& identity) {
  PrefetchSeen(ledger.packetFilter, identity);
  __builtin_prefetch(&ledger.table[FirstSlot(identity)]);
}

bool KnownIdentity(Ledger& ledger, const Digest& identity) {
  // The filters' blocks and the table's slot are fetched from memory together, not one after the
  // other.
  PrefetchSeen(ledger.filter, identity);
  PrefetchIdentity(ledger, identity);
  return KnownIdentity(ledger, identity, PerhapsInLedger(ledger, identity));
}

bool PerhapsInLedger(const Ledger& ledger, const Digest& identity) {
  return !ledger.countAgain && PerhapsSeen(ledger.filter, identity);
}

bool KnownIdentity(Ledger& ledger, const Digest& identity, bool perhapsInLedger) {
  if (ledger.countAgain) return false;
  if (PerhapsSeen(ledger.packetFilter, identity)) {
    bool found = false;
    SlotOf(ledger, identity, found);
    if (found) return true;
    for (const auto& run : ledger.packetRuns) {
      if (InDigestFile(run->digests, identity, ledger.scratch)) return true;
    }
  }
  if (!perhapsInLedger) return false;
  if (ledger.first.count > 0 && InDigestFile(ledger.first, identity, ledger.scratch)) return true;
  return InLedgerRuns(ledger, identity);
}

void RecordIdentity(Ledger& ledger, const Digest& identity) {
  bool found = false;
  std::size_t slot = SlotOf(ledger, identity, found);
  if (found) return;
  if (PerhapsSeen(ledger.packetFilter, identity)) {
    for (const auto& run : ledger.packetRuns) {
      if (InDigestFile(run->digests, identity, ledger.scratch)) return;
    }
  }
  if (slot == ledger.table.size()) {  // identities crowded at the end: the table goes to a run
    SpillTable(ledger);
    slot = SlotOf(ledger, identity, found);
  }
  if (identity == Digest{}) {
    ledger.zeroRecorded = true;
  } else {
    ledger.table[slot] = identity;
  }
  ++ledger.tableCount;
  ++ledger.added;
  AddToSeenFilter(ledger.packetFilter, identity);
  if (ledger.tableCount >= kTableSpill) SpillTable(ledger);
}

bool HoldsBlockIdentities(const Ledger& ledger) {
  if (ledger.countAgain) return false;
  if (ledger.firstLayout) return ledger.first.count > 0;
  // The first layout's identities are commit 0 of the ledger that it became.
  if (!CommitCounts(ledger.manifest, 0)) return false;
  for (const ManifestRun& run : ledger.manifest.runs) {
    if (run.count > 0 && run.lowestCommit == 0) return true;
  }
  return false;
}

bool LedgerChanged(const Ledger& ledger) {
  return ledger.added > 0 || ledger.repaired;
}

void DropLedgerMerge(Ledger& ledger) {
  if (BackgroundMergeStarted(ledger.merge)) DropBackgroundMerge(ledger.merge);
  ledger.merge.runs.clear();
}

void EndLedgerLookups(Ledger& ledger) {
  // The last run is not merged with the others here: the commit merges them all at once.
  if (ledger.tableCount > 0) WriteTableRun(ledger);  // the zero digest is counted there too
  ledger.tableCount = 0;
  ledger.zeroRecorded = false;
  ledger.packetFilter = SeenFilter();
  ledger.table = std::vector<Digest>();
}

namespace {

// A run's flush to disk on a thread of its own; without one, FinishRunFlush flushes it.
struct RunFlush {
  const OpenFile* file = nullptr;
  SystemError error = SystemError::kNone;
  bool onThread = false;
  WorkerThread thread;  // last, so that it is joined before the rest goes
};

bool FlushRun(void* context, std::size_t) {
  RunFlush& flush = *static_cast<RunFlush*>(context);
  flush.error = FlushToDisk(*flush.file);
  return false;
}

void StartRunFlush(RunFlush& flush, const OpenFile& file) {
  flush.file = &file;
  flush.onThread = StartWorkerThread(flush.thread, 2, FlushRun, &flush) == SystemError::kNone;
}

bool RunFlushStarted(const RunFlush& flush) {
  return flush.file != nullptr;
}

SystemError FinishRunFlush(RunFlush& flush) {
  std::size_t slot = 0;
  const bool flushed = flush.onThread && NextFilledSlot(flush.thread, slot);
  EndWorkerThread(flush.thread);
  return flushed ? flush.error : FlushToDisk(*flush.file);
}

}  // namespace

void WriteLedgerCommit(Ledger& ledger, const DatabaseState& after,
                       const std::string& permissionsFrom) {
  EndLedgerLookups(ledger);
  TakeMergeOfNewestRuns(ledger);
  LedgerManifest& manifest = ledger.manifest;
  // A new folder is made whole beside its place and then takes it, so that a kill leaves either no
  // folder or a whole one.
  const std::string folder = ledger.folderThere ? ledger.path : ledger.path + ".new";
  // A name of the ledger's that holds something else is set aside, so that the commit can go on.
  const auto clear = [&ledger](const std::string& path, const std::string& suffix,
                               bool folderKept) {
    const EntryKind kind = KindOfEntry(path);
    if (kind != EntryKind::kNone && !(folderKept && kind == EntryKind::kDirectory)) {
      SetAside(path, ledger.displayPath + suffix, "is no part of the ledger", "it is not read");
    }
  };
  if (!ledger.folderThere) clear(folder, ".new", true);
  if (ledger.firstLayout) clear(ledger.path + ".v1", ".v1", false);
  if (!ledger.folderThere && !MakeDirectoryOrStop(folder)) {
    for (const std::string& name : DirectoryNames(folder + "/")) {
      if (KindOfEntry(InFolder(folder, name)) == EntryKind::kRegular) {
        RemoveQuietly(InFolder(folder, name));
      }
    }
  }
  const std::uint32_t commit = manifest.nextCommit++;
  // The runs merged into the new one: the newest, while they are not much larger than what is
  // merged already, and every damaged run.
  std::uint64_t packetCount = 0;
  for (const auto& run : ledger.packetRuns) packetCount += run->digests.count;
  std::uint64_t merged = packetCount;
  std::vector<bool> chosen(ledger.runs.size(), false);
  for (std::size_t i = ledger.runs.size(); i-- > 0;) {
    if (merged == 0 || ledger.runs[i]->about.count >= kMergeRatio * merged) break;
    // A run larger than the packet's is merged while a later packet is scanned, not here.
    if (ledger.runs[i]->about.count > packetCount) break;
    chosen[i] = true;
    merged += ledger.runs[i]->about.count;
  }
  for (std::size_t i = 0; i < ledger.runs.size(); ++i) {
    if (!chosen[i] && ledger.runs[i]->damaged) {
      chosen[i] = true;
      merged += ledger.runs[i]->about.count;
    }
  }
  merged += ledger.first.count;
  const bool rebuild = !ledger.filterGood || !FilterHasRoom(ledger.filter, packetCount);
  const std::size_t parts = MergeParts(ledger, merged);
  const CommitSources sources = SourcesOfCommit(ledger, commit, chosen);
  ManifestRun written;
  bool filterMade = false;
  // A run written in parts is flushed to disk on a thread while the filter is saved, and then
  // takes its name: the two take about as long.
  WorkFile unflushed;
  RunFlush flush;
  if (merged > 0 && parts >= 2 && ledger.first.count == 0) {
    // A filter made again holds the kept runs too.
    PartsFilter filter{&ledger.filter, rebuild, {}};
    for (std::size_t i = 0; i < ledger.runs.size(); ++i) {
      if (!chosen[i]) filter.held.push_back(ledger.runs[i].get());
    }
    const std::uint64_t number = manifest.nextRun++;
    written = WriteCommitRunInParts(manifest, sources, number, InFolder(folder, "run"), unflushed,
                                    permissionsFrom, ledger.displayPath, filter, parts);
    if (written.count > 0) StartRunFlush(flush, unflushed.file);
    if (rebuild) {
      ledger.filterGood = true;
      ledger.filterSaved = false;
      filterMade = true;
    }
  } else if (merged > 0) {
    written = WriteMergedRun(ledger, sources, manifest.nextRun++, folder, rebuild, permissionsFrom);
  }
  // The runs left as they were keep their places, the new one last.
  std::vector<std::unique_ptr<LedgerRunFile>> runs;
  std::vector<ManifestRun> abouts;
  for (std::size_t i = 0; i < ledger.runs.size(); ++i) {
    if (chosen[i]) {
      const std::string path = InFolder(ledger.path, RunName(ledger.runs[i]->about.number));
      if (ledger.runs[i]->damaged) {
        ledger.runs[i]->file = OpenFile();
        TryRenameTo(path, path + ".damaged");
      } else {
        ledger.obsolete.push_back(path);
      }
      continue;
    }
    abouts.push_back(ledger.runs[i]->about);
    runs.push_back(std::move(ledger.runs[i]));
  }
  const auto openWritten = [&] {
    auto run = std::make_unique<LedgerRunFile>();
    if (!OpenRunFile(*run, InFolder(folder, RunName(written.number)), written)) {
      StopWithFailure("Path/File access error", ledger.displayPath);
    }
    ledger.runs.push_back(std::move(run));
  };
  if (written.count > 0) abouts.push_back(written);
  ledger.runs = std::move(runs);
  if (written.count > 0 && !RunFlushStarted(flush)) openWritten();
  manifest.runs = abouts;
  // Ranges of gone commits that no run holds any more are forgotten.
  std::vector<GoneCommits> gone;
  for (const GoneCommits& range : manifest.gone) {
    const bool held = std::any_of(abouts.begin(), abouts.end(), [&](const ManifestRun& run) {
      return run.lowestCommit <= range.to && run.highestCommit >= range.from;
    });
    if (held) gone.push_back(range);
  }
  manifest.gone = gone;
  if (rebuild && !filterMade) RebuildFilter(ledger, 0);
  std::uint64_t leftOut = 0;
  for (const ManifestRun& run : abouts) {
    if (run.number >= manifest.filterCovers) leftOut += run.count;
  }
  if (rebuild || leftOut > kLeftOutOfFilter || !ledger.filterSaved) {
    manifest.filterTag = manifest.generation + 1;
    manifest.filterCovers = manifest.nextRun;
    SaveSeenFilter(ledger.filter, manifest.filterTag, InFolder(folder, kFilterName),
                   ledger.displayPath, permissionsFrom);
    ledger.filterSaved = true;
  }
  if (RunFlushStarted(flush)) {
    StopIfFailed(FinishRunFlush(flush), ledger.displayPath);
    RenameRunFile(unflushed, InFolder(folder, RunName(written.number)));
    openWritten();
  }
  DatabaseState state = after;
  if (state.title.size() > kLongestTitle) state.title.resize(kLongestTitle);
  manifest.commits.push_back(ManifestCommit{commit, state});
  if (manifest.commits.size() > kRememberedCommits) {
    manifest.commits.erase(manifest.commits.begin());
  }
  WriteManifest(ledger, folder, permissionsFrom);
  if (!ledger.folderThere) {
    // The first layout's file steps aside for the folder, and goes once the database is replaced.
    if (ledger.firstLayout) {
      RenameOverOrStop(ledger.path, ledger.path + ".v1");
      ledger.obsolete.push_back(ledger.path + ".v1");
    }
    RenameOverOrStop(folder, ledger.path);
    FlushDirectoryOf(ledger.path);
    ledger.folderThere = true;
    ledger.firstLayout = false;
    for (const auto& run : ledger.runs)
      run->path = InFolder(ledger.path, RunName(run->about.number));
  }
  ledger.first = DigestFile();
  ledger.firstFile = OpenFile();
  ledger.packetRuns.clear();
  ledger.added = 0;
  ledger.repaired = false;
}

void FinishLedgerCommit(Ledger& ledger) {
  for (const std::string& path : ledger.obsolete) RemoveQuietly(path);
  ledger.obsolete.clear();
}
