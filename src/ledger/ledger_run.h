// A run of the ledger: a file of identities in ascending order, each with the number of the commit
// that recorded it, written once and never changed; read in place, one block for a lookup.
//
// Its bytes: a 64-byte header ("KESTRAN SEEN RUN"; the number of identities, the run's number,
// its lowest and highest commit, the number of blocks, the checksum of the fences, the checksum of
// the header before it), then blocks of 4,096 bytes (204 identities of 16 bytes and their commit
// numbers of 4, the number of identities in the block, the block's checksum seeded with the run's
// number and the block's place), then the fences: the first eight bytes of each block's first
// identity, for finding a block without reading the others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/work_file_writer.h"
#include "ledger/ledger_manifest.h"
#include "system/files.h"
#include "text/digest.h"

// The entries of a run's block, each but its last.
constexpr std::uint32_t kEntriesPerRunBlock = 204;

struct RunEntry {
  Digest identity;
  std::uint32_t commit = 0;
};

// A run opened for lookups and reading.
struct LedgerRunFile {
  ManifestRun about;
  std::string path;
  OpenFile file;
  std::vector<std::uint64_t> fences;
  bool damaged = false;  // a block failed its checksum: the run is written again without it
};

// Opens the run the manifest names at the path; false when it is missing, no regular file, or not
// the run the manifest names (its header, its size or its fences differ).
bool OpenRunFile(LedgerRunFile& run, const std::string& path, const ManifestRun& about);
// The header of the run file of that number, checked by its own checksum alone; false when it is
// no whole run.
bool ReadRunHeader(const std::string& path, std::uint64_t number, ManifestRun& about);
// True when the run holds the identity; `commit` is then the commit that recorded it. A block
// that fails its checksum marks the run damaged and holds nothing.
bool FindInRun(LedgerRunFile& run, const Digest& identity, std::uint32_t& commit,
               std::string& scratch);

// Reads a run's entries in order; a damaged block is passed over and marks the run damaged.
struct RunReader {
  const LedgerRunFile* run = nullptr;
  std::uint64_t nextBlock = 0;
  std::uint64_t blocks = 0;
  std::string buffer;
  std::size_t block = 0;   // the block of the buffer being read
  std::size_t filled = 0;  // blocks in the buffer
  std::size_t entry = 0;   // the next entry of the block
  bool damaged = false;    // a block failed its checksum, or the run was cut short
};
// The reader only reads the run, so that threads may read one at once; the caller marks the run
// damaged when the reader met damage.
void StartRunReader(RunReader& reader, const LedgerRunFile& run);
// Starts at the block that may hold the first identity whose high half is not below `high`:
// identities before it are read too.
void StartRunReaderAt(RunReader& reader, const LedgerRunFile& run, std::uint64_t high);
bool NextRunEntry(RunReader& reader, RunEntry& entry);

// Writes a new run under a temporary name beside its place.
struct RunWriter {
  WorkFile work;
  std::string displayPath;
  ManifestRun about;
  std::string pending;        // whole blocks not yet written
  std::uint64_t written = 0;  // bytes written
  std::string block;          // the block being filled
  std::uint32_t inBlock = 0;
  std::uint64_t blocks = 0;
  std::vector<std::uint64_t> fences;
  bool any = false;
};
void StartRunWriter(RunWriter& writer, const std::string& path, std::uint64_t number,
                    const std::string& displayPath);
// Entries come in ascending order of identity, each identity once.
void WriteRunEntry(RunWriter& writer, const RunEntry& entry);
// Writes the rest, flushes the run to disk and renames it to the path; gives the manifest's record.
ManifestRun FinishRunWriter(RunWriter& writer, const std::string& path,
                            const std::string& permissionsFrom);
// FinishRunWriter in two steps: the run flushed to disk under its temporary name, then given its
// place.
ManifestRun FlushRunWriter(RunWriter& writer, const std::string& permissionsFrom);
void RenameRunWriter(RunWriter& writer, const std::string& path);

// Writes a part of a run: its entries from one on, whose place in the run is known, into their
// blocks at their places in the file, so that threads may each write a part of one run at once.
// A part begins at a block's first entry, or at the run's first; it ends at the run's last entry or
// where the next part's block begins.
struct RunPartWriter {
  const OpenFile* file = nullptr;
  const std::string* displayPath = nullptr;
  std::uint64_t number = 0;     // the run's
  std::uint64_t nextBlock = 0;  // the block being filled
  std::uint64_t pendingFrom = 0;
  std::string pending;  // whole blocks not yet written, from the block pendingFrom on
  std::string block;
  std::uint32_t inBlock = 0;
  std::vector<std::uint64_t> fences;  // the part's blocks'
};
void StartRunPart(RunPartWriter& writer, const OpenFile& file, std::uint64_t number,
                  std::uint64_t firstEntry, const std::string& displayPath);
// Entries come in ascending order of identity, each identity once.
void WriteRunPartEntry(RunPartWriter& writer, const RunEntry& entry);
// Writes the rest of the part, its last block as far as it is filled.
void FinishRunPart(RunPartWriter& writer);
// Once every part is written: writes the fences (every part's, in order) and the header of the run
// that the record describes (its count, number and commits); gives the manifest's record. The
// caller flushes the run to disk and gives it its name (RenameRunFile).
ManifestRun SealRunOfParts(WorkFile& work, ManifestRun about,
                           const std::vector<std::uint64_t>& fences,
                           const std::string& permissionsFrom, const std::string& displayPath);
// Gives the run written under its temporary name its place.
void RenameRunFile(WorkFile& work, const std::string& path);
