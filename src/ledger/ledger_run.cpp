#include "ledger/ledger_run.h"

#include <algorithm>
#include <cstring>

#include "ledger/ledger_bytes.h"
#include "ledger/ledger_files.h"

namespace {

constexpr std::string_view kRunMagic = "KESTRAN SEEN RUN";
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kBlockSize = 4096;
constexpr std::size_t kEntrySize = kDigestSize + 4;
constexpr std::uint32_t kEntriesPerBlock = kEntriesPerRunBlock;
constexpr std::size_t kCountAt = kEntriesPerBlock * kEntrySize;  // 4080
constexpr std::size_t kCheckAt = kBlockSize - 8;
constexpr std::size_t kBlocksRead = 16;     // 64 KiB a read when a run is read through
constexpr std::size_t kBlocksWritten = 64;  // 256 KiB a write
// A run written in parts writes less at once, as each of its threads holds its own.
constexpr std::size_t kBlocksWrittenInParts = 8;

std::uint64_t BlockSeed(std::uint64_t run, std::uint64_t block) {
  return run << 32 ^ block;
}

std::uint64_t BlocksFor(std::uint64_t count) {
  return (count + kEntriesPerBlock - 1) / kEntriesPerBlock;
}

std::uint64_t FileSizeFor(std::uint64_t blocks) {
  return kHeaderSize + blocks * (kBlockSize + 8);
}

std::string HeaderBytes(const ManifestRun& about, std::uint64_t blocks, std::uint64_t fenceCheck) {
  std::string bytes(kRunMagic);
  PutNumber(bytes, about.count, 8);
  PutNumber(bytes, about.number, 8);
  PutNumber(bytes, about.lowestCommit, 4);
  PutNumber(bytes, about.highestCommit, 4);
  PutNumber(bytes, blocks, 8);
  PutNumber(bytes, fenceCheck, 8);
  PutNumber(bytes, Checksum(bytes), 8);
  return bytes;
}

std::string FenceBytes(const std::vector<std::uint64_t>& fences) {
  std::string bytes;
  bytes.reserve(fences.size() * 8);
  for (const std::uint64_t fence : fences) PutNumber(bytes, fence, 8);
  return bytes;
}

// The block's entries, or 0 when it fails its checksum.
std::uint32_t GoodEntries(const LedgerRunFile& run, std::uint64_t number, const char* block) {
  const std::string_view bytes(block, kBlockSize);
  if (Checksum(bytes.substr(0, kCheckAt), BlockSeed(run.about.number, number)) !=
      NumberAt(bytes, kCheckAt, 8)) {
    return 0;
  }
  const std::uint64_t entries = NumberAt(bytes, kCountAt, 8);
  return entries <= kEntriesPerBlock ? static_cast<std::uint32_t>(entries) : 0;
}

bool InBlock(LedgerRunFile& run, std::uint64_t number, const Digest& identity,
             std::uint32_t& commit, std::string& scratch) {
  scratch.resize(kBlockSize);
  std::uint32_t entries = 0;
  if (ReadFullOrStop(run.file, scratch.data(), kBlockSize, kHeaderSize + number * kBlockSize,
                     run.path) == kBlockSize) {
    entries = GoodEntries(run, number, scratch.data());
  }
  if (entries == 0) {
    run.damaged = true;
    return false;
  }
  std::uint32_t low = 0;
  std::uint32_t high = entries;
  while (low < high) {
    const std::uint32_t middle = (low + high) / 2;
    const char* at = scratch.data() + middle * kEntrySize;
    const int order = std::memcmp(at, identity.bytes, kDigestSize);
    if (order == 0) {
      commit = static_cast<std::uint32_t>(NumberAt(std::string_view(at, kEntrySize), 16, 4));
      return true;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return false;
}

// Appends the block of entries, with its count and checksum, to the bytes to be written.
void SealBlock(std::string& block, std::uint32_t entries, std::uint64_t run, std::uint64_t number,
               std::string& pending) {
  block.resize(kCountAt, '\0');
  PutNumber(block, entries, 8);
  PutNumber(block, Checksum(block, BlockSeed(run, number)), 8);
  pending += block;
  block.clear();
}

// Appends the entry to the block being filled; its first entry gives the block's fence.
void AddToBlock(std::string& block, std::uint32_t inBlock, const RunEntry& entry,
                std::vector<std::uint64_t>& fences) {
  if (inBlock == 0) fences.push_back(DigestHigh(entry.identity));
  block.append(reinterpret_cast<const char*>(entry.identity.bytes), kDigestSize);
  PutNumber(block, entry.commit, 4);
}

// Writes the fences and then the header of a run whose blocks are written, still under its
// temporary name.
void SealRunFile(WorkFile& work, ManifestRun& about, std::uint64_t blocks,
                 const std::vector<std::uint64_t>& fences, std::uint64_t fencesAt,
                 const std::string& permissionsFrom, const std::string& displayPath) {
  const std::string fenceBytes = FenceBytes(fences);
  WriteAllAtOrStop(work.file, fenceBytes.data(), fenceBytes.size(), fencesAt, displayPath);
  const std::string header = HeaderBytes(about, blocks, Checksum(fenceBytes));
  about.headerCheck = NumberAt(header, 56, 8);
  WriteAllAtOrStop(work.file, header.data(), header.size(), 0, displayPath);
  CopyPermissionsOrStop(work.file, permissionsFrom, displayPath);
}

void WriteBlock(RunWriter& writer) {
  SealBlock(writer.block, writer.inBlock, writer.about.number, writer.blocks, writer.pending);
  writer.inBlock = 0;
  ++writer.blocks;
  if (writer.pending.size() >= kBlocksWritten * kBlockSize) {
    WriteAllOrStop(writer.work.file, writer.pending.data(), writer.pending.size(),
                   writer.displayPath);
    // The disk writes what is written while the rest of the run is made, so that the flush at the
    // end waits for little; a part it did not start is written by the flush all the same.
    static_cast<void>(StartWriteToDisk(writer.work.file, writer.written, writer.pending.size()));
    writer.written += writer.pending.size();
    writer.pending.clear();
  }
}

}  // namespace

void RenameRunFile(WorkFile& work, const std::string& path) {
  RenameOverOrStop(work.path, path);
  work.path.clear();
  work.file = OpenFile();
}

bool OpenRunFile(LedgerRunFile& run, const std::string& path, const ManifestRun& about) {
  run.about = about;
  run.path = path;
  run.damaged = false;
  run.fences.clear();
  run.file = OpenIfOpens(path);
  if (run.file.fd < 0 || KindOfOpenFile(run.file) != EntryKind::kRegular) return false;
  char header[kHeaderSize];
  if (ReadFullOrStop(run.file, header, kHeaderSize, 0, path) < kHeaderSize) return false;
  const std::string_view bytes(header, kHeaderSize);
  const std::uint64_t blocks = NumberAt(bytes, 40, 8);
  if (bytes.substr(0, kRunMagic.size()) != kRunMagic ||
      Checksum(bytes.substr(0, 56)) != NumberAt(bytes, 56, 8) ||
      NumberAt(bytes, 56, 8) != about.headerCheck || NumberAt(bytes, 16, 8) != about.count ||
      NumberAt(bytes, 24, 8) != about.number || blocks != BlocksFor(about.count) ||
      FileSize(run.file) != FileSizeFor(blocks)) {
    return false;
  }
  std::string fences(static_cast<std::size_t>(blocks * 8), '\0');
  if (ReadFullOrStop(run.file, fences.data(), fences.size(), kHeaderSize + blocks * kBlockSize,
                     path) < fences.size() ||
      Checksum(fences) != NumberAt(bytes, 48, 8)) {
    return false;
  }
  run.fences.resize(static_cast<std::size_t>(blocks));
  for (std::size_t i = 0; i < run.fences.size(); ++i) run.fences[i] = NumberAt(fences, 8 * i, 8);
  return true;
}

bool ReadRunHeader(const std::string& path, std::uint64_t number, ManifestRun& about) {
  const OpenFile file = OpenIfOpens(path);
  if (file.fd < 0 || KindOfOpenFile(file) != EntryKind::kRegular) return false;
  char header[kHeaderSize];
  if (ReadFullOrStop(file, header, kHeaderSize, 0, path) < kHeaderSize) return false;
  const std::string_view bytes(header, kHeaderSize);
  about.count = NumberAt(bytes, 16, 8);
  about.number = NumberAt(bytes, 24, 8);
  about.lowestCommit = static_cast<std::uint32_t>(NumberAt(bytes, 32, 4));
  about.highestCommit = static_cast<std::uint32_t>(NumberAt(bytes, 36, 4));
  about.headerCheck = NumberAt(bytes, 56, 8);
  LedgerRunFile run;
  return bytes.substr(0, kRunMagic.size()) == kRunMagic &&
         Checksum(bytes.substr(0, 56)) == about.headerCheck && about.number == number &&
         OpenRunFile(run, path, about);
}

bool FindInRun(LedgerRunFile& run, const Digest& identity, std::uint32_t& commit,
               std::string& scratch) {
  if (run.fences.empty()) return false;
  const std::uint64_t high = DigestHigh(identity);
  // The blocks whose first identity's high half is not above the one looked for, from the last
  // that begins below it: equal high halves may run over a block's start.
  auto block = std::lower_bound(run.fences.begin(), run.fences.end(), high);
  if (block != run.fences.begin()) --block;
  for (; block != run.fences.end() && *block <= high; ++block) {
    if (InBlock(run, static_cast<std::uint64_t>(block - run.fences.begin()), identity, commit,
                scratch)) {
      return true;
    }
  }
  return false;
}

void StartRunReader(RunReader& reader, const LedgerRunFile& run) {
  StartRunReaderAt(reader, run, 0);
}

void StartRunReaderAt(RunReader& reader, const LedgerRunFile& run, std::uint64_t high) {
  // As for a lookup: from the last block that begins below the high half, as equal high halves
  // may run over a block's start.
  auto block = std::lower_bound(run.fences.begin(), run.fences.end(), high);
  if (block != run.fences.begin()) --block;
  reader.run = &run;
  reader.nextBlock = static_cast<std::uint64_t>(block - run.fences.begin());
  reader.damaged = false;
  reader.blocks = run.fences.size();
  reader.buffer.resize(kBlocksRead * kBlockSize);
  reader.block = 0;
  reader.filled = 0;
  reader.entry = 0;
}

bool NextRunEntry(RunReader& reader, RunEntry& entry) {
  for (;;) {
    if (reader.block < reader.filled) {
      const char* block = reader.buffer.data() + reader.block * kBlockSize;
      // The entry count of a block read through is checked once, at its first entry.
      const std::uint64_t number = reader.nextBlock - reader.filled + reader.block;
      const std::uint32_t entries =
          reader.entry == 0 && GoodEntries(*reader.run, number, block) == 0
              ? 0
              : static_cast<std::uint32_t>(
                    NumberAt(std::string_view(block, kBlockSize), kCountAt, 8));
      if (entries == 0) reader.damaged = true;
      if (reader.entry < entries) {
        const char* at = block + reader.entry * kEntrySize;
        std::memcpy(entry.identity.bytes, at, kDigestSize);
        entry.commit =
            static_cast<std::uint32_t>(NumberAt(std::string_view(at, kEntrySize), 16, 4));
        ++reader.entry;
        return true;
      }
      ++reader.block;
      reader.entry = 0;
      continue;
    }
    if (reader.nextBlock == reader.blocks) return false;
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(kBlocksRead, reader.blocks - reader.nextBlock));
    const std::size_t got =
        ReadFullOrStop(reader.run->file, reader.buffer.data(), wanted * kBlockSize,
                       kHeaderSize + reader.nextBlock * kBlockSize, reader.run->path);
    reader.filled = got / kBlockSize;
    if (reader.filled < wanted) {  // cut short after it was opened: the rest is lost
      reader.damaged = true;
      reader.blocks = reader.nextBlock + reader.filled;
    }
    reader.nextBlock += reader.filled;
    reader.block = 0;
    reader.entry = 0;
    if (reader.filled == 0) return false;
  }
}

void StartRunWriter(RunWriter& writer, const std::string& path, std::uint64_t number,
                    const std::string& displayPath) {
  writer.work.file = CreateFileBesideOrStop(path, writer.work.path);
  writer.displayPath = displayPath;
  writer.about = ManifestRun();
  writer.about.number = number;
  writer.pending.assign(kHeaderSize, '\0');  // written again once the run is complete
  writer.written = 0;
  writer.block.clear();
  writer.inBlock = 0;
  writer.blocks = 0;
  writer.fences.clear();
  writer.any = false;
}

void WriteRunEntry(RunWriter& writer, const RunEntry& entry) {
  AddToBlock(writer.block, writer.inBlock, entry, writer.fences);
  if (!writer.any || entry.commit < writer.about.lowestCommit) {
    writer.about.lowestCommit = entry.commit;
  }
  writer.about.highestCommit = std::max(writer.about.highestCommit, entry.commit);
  writer.any = true;
  ++writer.about.count;
  if (++writer.inBlock == kEntriesPerBlock) WriteBlock(writer);
}

ManifestRun FlushRunWriter(RunWriter& writer, const std::string& permissionsFrom) {
  if (writer.inBlock > 0) WriteBlock(writer);
  WriteAllOrStop(writer.work.file, writer.pending.data(), writer.pending.size(),
                 writer.displayPath);
  writer.written += writer.pending.size();
  writer.pending.clear();
  SealRunFile(writer.work, writer.about, writer.blocks, writer.fences, writer.written,
              permissionsFrom, writer.displayPath);
  FlushToDiskOrStop(writer.work.file, writer.displayPath);
  return writer.about;
}

void RenameRunWriter(RunWriter& writer, const std::string& path) {
  RenameRunFile(writer.work, path);
}

ManifestRun FinishRunWriter(RunWriter& writer, const std::string& path,
                            const std::string& permissionsFrom) {
  const ManifestRun about = FlushRunWriter(writer, permissionsFrom);
  RenameRunWriter(writer, path);
  return about;
}

void StartRunPart(RunPartWriter& writer, const OpenFile& file, std::uint64_t number,
                  std::uint64_t firstEntry, const std::string& displayPath) {
  writer.file = &file;
  writer.displayPath = &displayPath;
  writer.number = number;
  writer.nextBlock = firstEntry / kEntriesPerBlock;
  writer.pendingFrom = writer.nextBlock;
  writer.pending.clear();
  writer.block.clear();
  writer.inBlock = 0;
  writer.fences.clear();
}

namespace {

void WritePartPending(RunPartWriter& writer) {
  if (writer.pending.empty()) return;
  const std::uint64_t at = kHeaderSize + writer.pendingFrom * kBlockSize;
  WriteAllAtOrStop(*writer.file, writer.pending.data(), writer.pending.size(), at,
                   *writer.displayPath);
  static_cast<void>(StartWriteToDisk(*writer.file, at, writer.pending.size()));
  writer.pendingFrom = writer.nextBlock;
  writer.pending.clear();
}

void WritePartBlock(RunPartWriter& writer) {
  SealBlock(writer.block, writer.inBlock, writer.number, writer.nextBlock, writer.pending);
  writer.inBlock = 0;
  ++writer.nextBlock;
  if (writer.pending.size() >= kBlocksWrittenInParts * kBlockSize) WritePartPending(writer);
}

}  // namespace

void WriteRunPartEntry(RunPartWriter& writer, const RunEntry& entry) {
  AddToBlock(writer.block, writer.inBlock, entry, writer.fences);
  if (++writer.inBlock == kEntriesPerBlock) WritePartBlock(writer);
}

void FinishRunPart(RunPartWriter& writer) {
  if (writer.inBlock > 0) WritePartBlock(writer);
  WritePartPending(writer);
}

ManifestRun SealRunOfParts(WorkFile& work, ManifestRun about,
                           const std::vector<std::uint64_t>& fences,
                           const std::string& permissionsFrom, const std::string& displayPath) {
  const std::uint64_t blocks = BlocksFor(about.count);
  SealRunFile(work, about, blocks, fences, kHeaderSize + blocks * kBlockSize, permissionsFrom,
              displayPath);
  return about;
}
