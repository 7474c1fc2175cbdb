// The ledger: the identities of every message the database has counted, in a file beside it (its
// path with ".seen" after it), so that a message fed twice is counted once.
//
// The file: a 48-byte header ("KESTRAN SEEN v1" and a line feed; the digest of the database it
// belongs to, or a flag that it belongs to no database; the number of identities), then the
// identities, 16 bytes each, in ascending order. It is never loaded whole: a small filter in memory
// answers most lookups, and the rest read one page of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/work_file_writer.h"
#include "ledger/digest_file.h"
#include "ledger/seen_filter.h"
#include "system/files.h"
#include "text/digest.h"

// A sorted run of the packet's identities, spilled from the table into a work file.
struct LedgerRun {
  WorkFile work;
  DigestFile digests;
};

// Which database a ledger belongs to: the digest of its bytes, or none.
struct DatabaseState {
  bool there = false;
  Digest digest;
};

struct Ledger {
  std::string path;         // the database file (links followed) with ".seen" after it
  std::string pendingPath;  // a new ledger written before the database is replaced
  std::string displayPath;  // the database path as configured, with ".seen" after it
  std::string databaseFile;
  bool countAgain = false;  // every message is counted and recorded, none passed over
  DatabaseState database;   // the database as it stood when the packet began
  OpenFile oldFile;
  DigestFile old;  // the identities counted before the packet
  SeenFilter filter;
  // The packet's new identities: the latest in a table in memory, the earlier in sorted runs.
  // An empty slot holds the zero digest; the zero digest itself, which no message is likely ever
  // to have, is kept apart, so that a lookup touches one cache line of the table.
  std::vector<Digest> table;
  bool zeroRecorded = false;
  std::size_t tableCount = 0;
  std::vector<std::unique_ptr<LedgerRun>> runs;
  std::uint64_t added = 0;
  WorkFileWriter writer;
  std::string scratch;
};

// The ledger of the database file (its path with links followed), and the new ledger written
// before the database is replaced.
std::string LedgerPath(const std::string& databaseFile);
std::string PendingLedgerPath(const std::string& databaseFile);

// The state of the database file now.
DatabaseState DatabaseStateOf(const std::string& databaseFile);
// The digest of a whole open file.
Digest DigestOfFile(const OpenFile& file, const std::string& path);

// What a run killed in its commit left: a new ledger whose database has replaced the old one takes
// the ledger's place; one whose database never did is removed.
void FinishKilledCommit(const std::string& databaseFile);

// Opens the ledger of the database for a packet. A database that is not there starts a new ledger;
// one without a readable ledger starts an empty one, with a warning.
void OpenLedger(Ledger& ledger, const std::string& databaseFile, const std::string& displayPath,
                bool countAgain);
// Reads the ledger's identities into the filter, sized for the ledger and a message file of that
// many bytes; a ledger found out of order starts empty, with a warning.
void StartLedgerScan(Ledger& ledger, std::uint64_t messageFileSize);
// True when the message was counted before (in the ledger or earlier in the packet) and is passed
// over; otherwise it is recorded as the packet's.
bool RecordIdentity(Ledger& ledger, const Digest& identity);

// True when the packet gave the ledger anything to record.
bool LedgerChanged(const Ledger& ledger);
// After the packet's last lookup: the table goes to a run, and the memory of the lookups is given
// back, so that the merges of the commit have it.
void EndLedgerLookups(Ledger& ledger);
// Writes the ledger before the packet merged with the packet's identities into the pending ledger,
// flushed to disk, belonging to the database state given (the lookups ended first if they have
// not).
void WritePendingLedger(Ledger& ledger, const DatabaseState& belongsTo,
                        const std::string& permissionsFrom);
// The pending ledger becomes the ledger.
void InstallPendingLedger(const Ledger& ledger);
