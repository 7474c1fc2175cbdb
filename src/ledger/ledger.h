// The ledger: the identities of every message the database has counted, beside it (its path with
// ".seen" after it), so that a message fed twice is counted once.
//
// The ledger is a folder, a log of commits read in place: runs of identities that are written once
// and never changed (ledger_run.h), each identity with the number of the commit that recorded it;
// a manifest, and a copy of it, that names the runs and the database each of the latest commits
// left (ledger_manifest.h); and the filter of every identity (seen_filter.h). A commit writes the
// packet's identities as a new run, merged with the newest runs while they are not much larger
// (so that there are few runs and each identity is written again a few times only), then the
// filter, then the manifest, before the database is replaced. A database found to be one that an
// earlier commit left (a copy restored, or a run killed before the database was replaced) takes
// the ledger back to that commit. A ledger written as one file of identities (the first layout) is
// read in place, and the next commit writes it as a folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/work_file_writer.h"
#include "ledger/background_merge.h"
#include "ledger/digest_file.h"
#include "ledger/ledger_manifest.h"
#include "ledger/ledger_run.h"
#include "ledger/seen_filter.h"
#include "system/files.h"
#include "text/digest.h"

// A sorted run of the packet's identities, spilled from the table into a work file (level 0) or
// merged from runs of the level below.
struct PacketRun {
  WorkFile work;
  DigestFile digests;
  int level = 0;
};

struct Ledger {
  std::string path;         // the database file (links followed) with ".seen" after it: a folder
  std::string displayPath;  // the database path as configured, with ".seen" after it
  std::string databaseFile;
  std::string databaseDisplay;
  bool countAgain = false;  // every message is counted and recorded, none passed over
  DatabaseState database;   // the database as it stood when the packet began
  LedgerManifest manifest;  // as the next commit writes it
  bool folderThere = false;
  // A ledger of the first layout, read in place until the commit writes it as a folder.
  bool firstLayout = false;
  OpenFile firstFile;
  DigestFile first;
  std::vector<std::unique_ptr<LedgerRunFile>> runs;  // the manifest's runs, in its order
  SeenFilter filter;         // every run's identities, or empty while filterGood is false
  bool filterGood = false;   // the filter holds every run's identities
  bool filterSaved = false;  // the saved filter is the manifest's
  bool repaired = false;     // something was set aside: the next commit writes the ledger again
  // The packet's new identities: the latest in a table in memory, the earlier in sorted runs.
  // An empty slot holds the zero digest; the zero digest itself, which no message is likely ever
  // to have, is kept apart, so that a lookup touches one cache line of the table.
  SeenFilter packetFilter;
  std::vector<Digest> table;
  bool zeroRecorded = false;
  std::size_t tableCount = 0;
  std::vector<std::unique_ptr<PacketRun>> packetRuns;
  // The packet's runs merged at once, at least 2: 64 spills are 1.5 million identities, and their
  // read buffers share 256 KiB.
  std::size_t mergeWidth = 64;
  // The threads the merges of the packet's runs and the commit's take: 0 as their size and the
  // machine allow, 1 for one merge from start to end on the packet's thread.
  std::size_t mergeParts = 0;
  std::uint64_t added = 0;
  // The runs that the commit's manifest no longer names, removed once the database is replaced.
  std::vector<std::string> obsolete;
  WorkFileWriter writer;
  std::string scratch;
  // The newest runs merged while the packet is scanned; last, so that its thread is joined before
  // the runs it reads go.
  BackgroundMerge merge;
};

// The ledger of the database file (its path with links followed), and the one file of a killed
// commit of the first layout.
std::string LedgerPath(const std::string& databaseFile);
std::string PendingLedgerPath(const std::string& databaseFile);
// True when the entry (a path whose last name is not followed) is one of the ledger's files of the
// database file: the ledger or its folder's parts, the first layout's pending file, or a work file
// of a commit beside them. The one place that names them all, for the checks that no other file is
// one.
bool IsLedgerFile(const std::string& entry, const std::string& databaseFile);

// The state of the database file now.
DatabaseState DatabaseStateOf(const std::string& databaseFile);
// The digest of a whole open file.
Digest DigestOfFile(const OpenFile& file, const std::string& path);

// What a run killed in its commit left: the first layout's pending ledger is installed when its
// database has replaced the old one and removed when it never did; a layout change cut short is
// taken back.
void FinishKilledCommit(const std::string& databaseFile, const std::string& displayPath);

// Opens the ledger of the database for a packet. A database that is not there starts a new ledger;
// one without a readable ledger starts an empty one, with a warning. A database that an earlier
// commit left takes the ledger back to that commit, with a line on standard error; a part of the
// ledger that is damaged is set aside, with a warning, and the rest kept.
void OpenLedger(Ledger& ledger, const std::string& databaseFile, const std::string& displayPath,
                bool countAgain);
// Sizes the packet's filter for a message file of that many bytes, and starts merging the ledger's
// newest runs when they are due, as far as a scan of that many bytes gives it time.
void StartLedgerScan(Ledger& ledger, std::uint64_t messageFileSize);

// True when the identity is in the ledger or was recorded for this packet (never with
// --count-again).
bool KnownIdentity(Ledger& ledger, const Digest& identity);
// False when the identity is surely not in the ledger's runs: what a lookup asks of the ledger's
// filter, which stays as it is while the packet is scanned, so threads may ask it ahead of the
// scan.
bool PerhapsInLedger(const Ledger& ledger, const Digest& identity);
// KnownIdentity with the answer PerhapsInLedger gave.
bool KnownIdentity(Ledger& ledger, const Digest& identity, bool perhapsInLedger);
// Records the identity for the packet; one recorded before is left as it is.
void RecordIdentity(Ledger& ledger, const Digest& identity);
// Starts fetching what a lookup of the identity, with PerhapsInLedger's answer given, reads from
// memory.
void PrefetchIdentity(const Ledger& ledger, const Digest& identity);
// True when the ledger may hold identities of whole text blocks, which the first layout recorded
// for a message without a MSGID: the scan then makes them too, to look them up.
bool HoldsBlockIdentities(const Ledger& ledger);

// True when the packet gave the ledger anything to write.
bool LedgerChanged(const Ledger& ledger);
// For a packet that commits nothing: what was merged while it was scanned is not kept.
void DropLedgerMerge(Ledger& ledger);
// After the packet's last lookup: the table goes to a run, and the memory of the lookups is given
// back, so that the merges of the commit have it.
void EndLedgerLookups(Ledger& ledger);
// Writes the commit: the packet's run (merged with the newest runs), the filter, and the manifest
// that names the database state given, flushed to disk. Then the database may be replaced.
void WriteLedgerCommit(Ledger& ledger, const DatabaseState& after,
                       const std::string& permissionsFrom);
// After the database was replaced: the runs that were merged away are removed.
void FinishLedgerCommit(Ledger& ledger);
