// The ledger's manifest: which runs of identities make the ledger, the commits that wrote them and
// the database each commit left, so that a database restored from a copy finds its commit again.
//
// Its bytes: "KESTRAN SEEN v2" and a line feed, then little-endian numbers: the generation, the
// next commit's and the next run's numbers, the tag of the filter saved with it and the first run
// it does not hold; the runs (number, identities, lowest and highest commit, the checksum of the
// run's header); the latest commits (number, whether a database was there, the digest of its bytes,
// its title line); the ranges of commits gone back from; last the checksum of all the bytes before
// it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/digest.h"

inline constexpr std::string_view kManifestMagic = "KESTRAN SEEN v2\n";

// A database file as a commit left it: its digest, and its title line, which a hand edit of
// person lines keeps.
struct DatabaseState {
  bool there = false;
  Digest digest;
  std::string title;
};

struct ManifestRun {
  std::uint64_t number = 0;
  std::uint64_t count = 0;
  std::uint32_t lowestCommit = 0;
  std::uint32_t highestCommit = 0;
  std::uint64_t headerCheck = 0;
};

struct ManifestCommit {
  std::uint32_t number = 0;
  DatabaseState database;
};

// Commits from `from` to `to`, both counted, whose identities count no more.
struct GoneCommits {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

struct LedgerManifest {
  std::uint64_t generation = 0;
  std::uint32_t nextCommit = 1;
  std::uint64_t nextRun = 1;
  std::uint64_t filterTag = 0;  // the saved filter; 0 for none
  // The saved filter holds the identities of every run numbered below this; the later runs, few
  // and small, are added to it as the ledger is opened, so that a commit rewrites it seldom.
  std::uint64_t filterCovers = 0;
  std::vector<ManifestRun> runs;        // the oldest first
  std::vector<ManifestCommit> commits;  // the latest, the oldest first
  std::vector<GoneCommits> gone;
};

// How many commits the manifest remembers: a database restored from a copy taken after any of
// them takes the ledger back to that commit.
inline constexpr std::size_t kRememberedCommits = 32;
// The largest manifest read; a bigger file is damaged.
inline constexpr std::size_t kLargestManifest = 1 << 22;

std::string ManifestBytes(const LedgerManifest& manifest);
// False when the bytes are no whole manifest (damaged, cut short or another file).
bool ReadManifest(std::string_view bytes, LedgerManifest& manifest);
// True when the commit's identities count: it was not gone back from.
bool CommitCounts(const LedgerManifest& manifest, std::uint32_t commit);
