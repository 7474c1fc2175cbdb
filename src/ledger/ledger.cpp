#include "ledger/ledger.h"

#include <cstring>

#include "system/stop.h"
#include "system/terminal.h"
#include "text/failure_text.h"
#include "text/merge_heap.h"

namespace {

constexpr std::string_view kMagic = "KESTRAN SEEN v1\n";
constexpr std::size_t kHeaderSize = 48;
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

struct Header {
  DatabaseState belongsTo;
  std::uint64_t count = 0;
};

std::string HeaderBytes(const Header& header) {
  std::string bytes(kHeaderSize, '\0');
  std::memcpy(bytes.data(), kMagic.data(), kMagic.size());
  std::memcpy(bytes.data() + kMagic.size(), header.belongsTo.digest.bytes, kDigestSize);
  bytes[kThereAt] = header.belongsTo.there ? '\1' : '\0';
  for (std::size_t i = 0; i < 8; ++i) {
    bytes[kCountAt + i] = static_cast<char>((header.count >> (8 * i)) & 0xff);
  }
  return bytes;
}

// The header of a ledger file; false when the file is no whole ledger.
bool ReadHeader(const OpenFile& file, const std::string& path, Header& header) {
  char bytes[kHeaderSize];
  std::size_t got = 0;
  StopIfFailed(ReadFull(file, bytes, kHeaderSize, 0, got), path);
  if (got < kHeaderSize) return false;
  if (std::string_view(bytes, kMagic.size()) != kMagic) return false;
  std::memcpy(header.belongsTo.digest.bytes, bytes + kMagic.size(), kDigestSize);
  header.belongsTo.there = bytes[kThereAt] != '\0';
  header.count = 0;
  for (std::size_t i = 8; i-- > 0;) {
    header.count = header.count << 8 | static_cast<unsigned char>(bytes[kCountAt + i]);
  }
  const std::uint64_t size = FileSize(file);
  return size >= kHeaderSize && (size - kHeaderSize) % kDigestSize == 0 &&
         (size - kHeaderSize) / kDigestSize == header.count;
}

bool SameState(const DatabaseState& a, const DatabaseState& b) {
  return a.there == b.there && (!a.there || a.digest == b.digest);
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

// Writes identities in order into a new work file beside the ledger and indexes them.
struct RunWriter {
  Ledger& ledger;
  LedgerRun& run;
  bool any = false;
  Digest last;
};

void StartRun(RunWriter& writer) {
  StartWorkFile(writer.ledger.writer, writer.run.work, writer.ledger.path,
                writer.ledger.displayPath);
  writer.run.digests = DigestFile{&writer.run.work.file, writer.ledger.displayPath, 0, 0, {}};
}

// Identities come in ascending order; one equal to the one before is left out.
void WriteToRun(RunWriter& writer, const Digest& identity) {
  if (writer.any && identity == writer.last) return;
  IndexDigest(writer.run.digests, writer.run.digests.count, identity);
  ++writer.run.digests.count;
  WriteLines(writer.ledger.writer,
             std::string_view(reinterpret_cast<const char*>(identity.bytes), kDigestSize));
  writer.last = identity;
  writer.any = true;
}

// The identities of the files merged in ascending order into the writer, the next of each file in
// a heap.
void MergeInto(RunWriter& writer, const std::vector<const DigestFile*>& sources) {
  std::vector<DigestReader> readers(sources.size());
  std::vector<Digest> heads(sources.size());
  std::vector<std::size_t> heap;
  const auto later = [&heads](std::size_t a, std::size_t b) { return heads[b] < heads[a]; };
  for (std::size_t i = 0; i < sources.size(); ++i) {
    StartDigestReader(readers[i], *sources[i]);
    if (NextDigest(readers[i], heads[i])) heap.push_back(i);
  }
  StartMergeHeap(heap, later);
  while (!heap.empty()) {
    const std::size_t top = heap.front();
    WriteToRun(writer, heads[top]);
    TopMovedOn(heap, !NextDigest(readers[top], heads[top]), later);
  }
}

// The last two runs merged into one.
void MergeLastRuns(Ledger& ledger) {
  auto merged = std::make_unique<LedgerRun>();
  RunWriter writer{ledger, *merged, false, {}};
  StartRun(writer);
  const std::size_t last = ledger.runs.size() - 1;
  DigestReader readers[2];
  StartDigestReader(readers[0], ledger.runs[last - 1]->digests);
  StartDigestReader(readers[1], ledger.runs[last]->digests);
  Digest heads[2];
  bool have[2] = {NextDigest(readers[0], heads[0]), NextDigest(readers[1], heads[1])};
  // The side to take is computed, not branched on: random identities would mislead the branch
  // predictor at every other one.
  while (have[0] && have[1]) {
    const std::uint64_t high0 = DigestHigh(heads[0]);
    const std::uint64_t high1 = DigestHigh(heads[1]);
    const auto side = static_cast<std::size_t>(
        (high1 < high0) | ((high1 == high0) & (DigestLow(heads[1]) < DigestLow(heads[0]))));
    WriteToRun(writer, heads[side]);
    have[side] = NextDigest(readers[side], heads[side]);
  }
  for (std::size_t side = 0; side < 2; ++side) {
    for (; have[side]; have[side] = NextDigest(readers[side], heads[side])) {
      WriteToRun(writer, heads[side]);
    }
  }
  FinishWorkFile(ledger.writer);
  ledger.runs.pop_back();
  ledger.runs.back() = std::move(merged);
}

// The table's identities, sorted, become the newest run.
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
  auto run = std::make_unique<LedgerRun>();
  RunWriter writer{ledger, *run, false, {}};
  StartRun(writer);
  if (ledger.zeroRecorded) WriteToRun(writer, Digest{});
  for (std::size_t i = 0; i < kept; ++i) WriteToRun(writer, table[i]);
  FinishWorkFile(ledger.writer);
  ledger.runs.push_back(std::move(run));
}

// The table becomes a run and is emptied for the identities after it.
void SpillTable(Ledger& ledger) {
  WriteTableRun(ledger);
  ClearTable(ledger);
  // A run as large as the one before it is merged with it, so that there are never more runs than
  // twice the logarithm of the spills: a lookup that the filter lets through reads few files.
  while (ledger.runs.size() >= 2 && ledger.runs[ledger.runs.size() - 1]->digests.count >=
                                        ledger.runs[ledger.runs.size() - 2]->digests.count) {
    MergeLastRuns(ledger);
  }
}

void Record(Ledger& ledger, const Digest& identity) {
  bool found = false;
  std::size_t slot = SlotOf(ledger, identity, found);
  if (found) return;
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
  AddToSeenFilter(ledger.filter, identity);
  if (ledger.tableCount >= kTableSpill) SpillTable(ledger);
}

void StartEmpty(Ledger& ledger) {
  ledger.oldFile = OpenFile();
  ledger.old = DigestFile{nullptr, ledger.displayPath, kHeaderSize, 0, {}};
}

}  // namespace

std::string LedgerPath(const std::string& databaseFile) {
  return databaseFile + ".seen";
}

std::string PendingLedgerPath(const std::string& databaseFile) {
  return LedgerPath(databaseFile) + ".pending";
}

Digest DigestOfFile(const OpenFile& file, const std::string& path) {
  std::string buffer(kFileBuffer, '\0');
  DigestMaker maker;
  StartDigest(maker);
  for (std::uint64_t offset = 0;;) {
    std::size_t got = 0;
    StopIfFailed(
        ReadSome(file, buffer.data(), buffer.size(), static_cast<std::int64_t>(offset), got), path);
    if (got == 0) break;
    FeedDigest(maker, std::string_view(buffer.data(), got));
    offset += got;
  }
  return EndDigest(maker);
}

DatabaseState DatabaseStateOf(const std::string& databaseFile) {
  OpenFile file;
  DatabaseState state;
  if (OpenForReading(databaseFile, file) != SystemError::kNone || !IsRegularFile(file)) {
    return state;
  }
  state.there = true;
  state.digest = DigestOfFile(file, databaseFile);
  return state;
}

void FinishKilledCommit(const std::string& databaseFile) {
  const std::string ledgerPath = LedgerPath(databaseFile);
  const std::string pendingPath = PendingLedgerPath(databaseFile);
  RemoveLeftovers(ledgerPath);
  Header header;
  {
    OpenFile pending;
    const SystemError error = OpenForReading(pendingPath, pending);
    if (MeansMissing(error)) return;
    StopIfFailed(error, pendingPath);
    if (!ReadHeader(pending, pendingPath, header) ||
        !SameState(header.belongsTo, DatabaseStateOf(databaseFile))) {
      StopIfFailed(DeleteFile(pendingPath), pendingPath);
      return;
    }
  }
  StopIfFailed(RenameOver(pendingPath, ledgerPath), ledgerPath);
  FlushDirectoryOf(ledgerPath);
}

void OpenLedger(Ledger& ledger, const std::string& databaseFile, const std::string& displayPath,
                bool countAgain) {
  ledger.databaseFile = databaseFile;
  ledger.path = LedgerPath(databaseFile);
  ledger.pendingPath = PendingLedgerPath(databaseFile);
  ledger.displayPath = displayPath + ".seen";
  ledger.countAgain = countAgain;
  ledger.database = DatabaseStateOf(databaseFile);
  ledger.runs.clear();
  ledger.added = 0;
  ClearTable(ledger);
  StartEmpty(ledger);

  OpenFile file;
  const SystemError error = OpenForReading(ledger.path, file);
  if (!MeansMissing(error)) StopIfFailed(error, ledger.path);
  // The commit could not put a ledger in its place: the packet stops before it is read.
  if (file.fd >= 0 && !IsRegularFile(file)) {
    StopWithFailure(FailureText(SystemError::kAccessError),
                    ledger.displayPath + " (the ledger is no regular file)");
  }
  Header header;
  const bool whole = file.fd >= 0 && IsRegularFile(file) && ReadHeader(file, ledger.path, header);
  // A database that is not there starts afresh: deleting it forgets what it counted.
  if (!ledger.database.there) {
    if (whole && !header.belongsTo.there) {
      ledger.oldFile = std::move(file);
      ledger.old = DigestFile{&ledger.oldFile, ledger.displayPath, kHeaderSize, header.count, {}};
    }
    return;
  }
  if (!whole) {
    ReportOnStandardError("warning: " +
                          (file.fd < 0
                               ? "no ledger " + ledger.displayPath + " beside " + displayPath
                               : "the ledger " + ledger.displayPath + " is damaged") +
                          ": it starts empty, and every message of this packet is counted");
    return;
  }
  if (!SameState(header.belongsTo, ledger.database)) {
    ReportOnStandardError("warning: " + displayPath + " was changed after its ledger " +
                          ledger.displayPath + " was written: the ledger is kept as it is");
  }
  ledger.oldFile = std::move(file);
  ledger.old = DigestFile{&ledger.oldFile, ledger.displayPath, kHeaderSize, header.count, {}};
}

void StartLedgerScan(Ledger& ledger, std::uint64_t messageFileSize) {
  SizeSeenFilter(ledger.filter, ledger.old.count + messageFileSize / kSmallestMessage);
  if (ledger.old.count == 0) return;
  DigestReader reader;
  StartDigestReader(reader, ledger.old);
  Digest identity;
  Digest before;
  for (std::uint64_t number = 0; NextDigest(reader, identity); ++number) {
    if (number > 0 && !(before < identity)) {
      ReportOnStandardError("warning: the ledger " + ledger.displayPath +
                            " is damaged: it starts empty, and every message of this packet is "
                            "counted");
      StartEmpty(ledger);
      SizeSeenFilter(ledger.filter, messageFileSize / kSmallestMessage);
      return;
    }
    AddToSeenFilter(ledger.filter, identity);
    IndexDigest(ledger.old, number, identity);
    before = identity;
  }
}

bool RecordIdentity(Ledger& ledger, const Digest& identity) {
  // The filter's block and the table's slot are fetched from memory together, not one after the
  // other.
  __builtin_prefetch(&ledger.table[FirstSlot(identity)]);
  if (!ledger.countAgain && PerhapsSeen(ledger.filter, identity)) {
    bool found = false;
    SlotOf(ledger, identity, found);
    if (found || InDigestFile(ledger.old, identity, ledger.scratch)) return true;
    for (const auto& run : ledger.runs) {
      if (InDigestFile(run->digests, identity, ledger.scratch)) return true;
    }
  }
  Record(ledger, identity);
  return false;
}

bool LedgerChanged(const Ledger& ledger) {
  return ledger.added > 0;
}

void EndLedgerLookups(Ledger& ledger) {
  // The last run is not merged with the others here: the new ledger merges them all at once.
  if (ledger.tableCount > 0) WriteTableRun(ledger);  // the zero digest is counted there too
  ledger.tableCount = 0;
  ledger.zeroRecorded = false;
  ledger.filter = SeenFilter{};
  ledger.table = std::vector<Digest>();
}

void WritePendingLedger(Ledger& ledger, const DatabaseState& belongsTo,
                        const std::string& permissionsFrom) {
  EndLedgerLookups(ledger);
  LedgerRun merged;
  RunWriter writer{ledger, merged, false, {}};
  StartRun(writer);
  WriteLines(ledger.writer, HeaderBytes(Header{}));  // written again once the count is known
  std::vector<const DigestFile*> sources{&ledger.old};
  for (const auto& run : ledger.runs) sources.push_back(&run->digests);
  MergeInto(writer, sources);
  FinishWorkFile(ledger.writer);
  StopIfFailed(SeekToStart(merged.work.file), ledger.displayPath);
  const std::string header = HeaderBytes(Header{belongsTo, merged.digests.count});
  StopIfFailed(WriteAll(merged.work.file, header.data(), header.size()), ledger.displayPath);
  StopIfFailed(CopyPermissions(merged.work.file, permissionsFrom), ledger.displayPath);
  StopIfFailed(FlushToDisk(merged.work.file), ledger.displayPath);
  StopIfFailed(RenameOver(merged.work.path, ledger.pendingPath), ledger.pendingPath);
  merged.work.path.clear();
  FlushDirectoryOf(ledger.pendingPath);
}

void InstallPendingLedger(const Ledger& ledger) {
  StopIfFailed(RenameOver(ledger.pendingPath, ledger.path), ledger.path);
  FlushDirectoryOf(ledger.path);
}
