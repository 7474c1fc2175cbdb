#include "ledger/ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "ledger/digest_merge.h"
#include "ledger/ledger_files.h"
#include "system/files.h"
#include "test_support.h"

namespace {

Digest RandomDigest(std::mt19937_64& random) {
  Digest digest;
  for (std::size_t i = 0; i < kDigestSize; i += 8) {
    const std::uint64_t value = random();
    for (std::size_t j = 0; j < 8; ++j)
      digest.bytes[i + j] = static_cast<unsigned char>(value >> (8 * j));
  }
  return digest;
}

// Feeds the packets' identities, drawn from the pool, through ledgers one packet after another:
// every answer of the ledger, and of the ledger read again from its files, is that of a plain set,
// and its runs hold the set's identities, each once.
void ExpectAnswersOfASet(const std::vector<Digest>& pool, const std::vector<int>& packets,
                         std::size_t mergeWidth = Ledger().mergeWidth,
                         std::uint64_t messageFileSize = std::uint64_t{1} << 27) {
  TempDir dir;
  const std::string database = dir / "KESTRAN.TXT";  // not there: the ledger belongs to none
  std::mt19937_64 random(11);
  std::set<Digest> counted;
  for (std::size_t packet = 0; packet < packets.size(); ++packet) {
    SCOPED_TRACE(packet);
    auto ledger = std::make_unique<Ledger>();
    ledger->mergeWidth = mergeWidth;
    OpenLedger(*ledger, database, "KESTRAN.TXT", false);
    // By default room for the identities, as a message file of 128 MiB gives.
    StartLedgerScan(*ledger, messageFileSize);
    for (int i = 0; i < packets[packet]; ++i) {
      const Digest& identity = pool[random() % pool.size()];
      const bool before = counted.count(identity) != 0;
      // Every other lookup asks the ledger's filter first, as the threads reading ahead do.
      const bool known = i % 2 == 0
                             ? KnownIdentity(*ledger, identity)
                             : KnownIdentity(*ledger, identity, PerhapsInLedger(*ledger, identity));
      ASSERT_EQ(known, before) << i;
      if (!before) RecordIdentity(*ledger, identity);
      counted.insert(identity);
    }
    WriteLedgerCommit(*ledger, DatabaseState{}, "");
    FinishLedgerCommit(*ledger);
  }
  // A ledger opened afresh reads the commits from the runs the manifest names; merged by size,
  // they stay few.
  auto ledger = std::make_unique<Ledger>();
  OpenLedger(*ledger, database, "KESTRAN.TXT", false);
  StartLedgerScan(*ledger, 1 << 20);
  EXPECT_LE(ledger->runs.size(), 2 * (1 + static_cast<std::size_t>(std::log2(packets.size()))));
  for (const Digest& identity : pool) {
    const bool wasCounted = counted.count(identity) != 0;
    ASSERT_EQ(KnownIdentity(*ledger, identity), wasCounted);
    if (wasCounted) {
      ASSERT_TRUE(PerhapsInLedger(*ledger, identity));
    }
    ASSERT_EQ(KnownIdentity(*ledger, identity, PerhapsInLedger(*ledger, identity)), wasCounted);
  }
  std::vector<Digest> held;
  for (const auto& run : ledger->runs) {
    RunReader reader;
    StartRunReader(reader, *run);
    for (RunEntry entry; NextRunEntry(reader, entry);) held.push_back(entry.identity);
  }
  std::sort(held.begin(), held.end());
  EXPECT_TRUE(std::equal(held.begin(), held.end(), counted.begin(), counted.end()));
}

// Two packets of identities, each with repeats, enough of them that the table spills into runs
// and, in the first packet, the runs are merged into one.
TEST(LedgerStore, AnswersAsASetOfEveryIdentityRecorded) {
  std::mt19937_64 random(7);
  std::vector<Digest> pool;
  for (int i = 0; i < 3000000; ++i) pool.push_back(RandomDigest(random));
  ExpectAnswersOfASet(pool, {450000, 90000});
}

// The packet's runs merged three at a time as they pile up, on two levels, and the commit merging
// runs of every level.
TEST(LedgerStore, RunsMergedAsTheyPileUpAnswerAsASet) {
  std::mt19937_64 random(6);
  std::vector<Digest> pool;
  for (int i = 0; i < 3000000; ++i) pool.push_back(RandomDigest(random));
  ExpectAnswersOfASet(pool, {450000, 90000}, 3);
}

// A packet far larger than its message file's size let the filter expect: the filter grows from
// the runs, several times, and answers as before.
TEST(LedgerStore, AFilterThatGrowsAnswersAsASet) {
  std::mt19937_64 random(8);
  std::vector<Digest> pool;
  for (int i = 0; i < 1000000; ++i) pool.push_back(RandomDigest(random));
  ExpectAnswersOfASet(pool, {300000, 60000}, Ledger().mergeWidth, 4096);
}

// The tournament of digest files gives what sorting all their digests together gives, for any
// number of files (none, one, past a power of two), empty files, digests held by several files,
// digests whose high halves are equal, and the highest digest, which a file that is done takes too.
TEST(DigestMerge, AgreesWithASortOfEveryFile) {
  TempDir dir;
  std::mt19937_64 random(5);
  Digest highest;
  for (unsigned char& byte : highest.bytes) byte = 0xFF;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const std::size_t count = round < 3 ? static_cast<std::size_t>(round) : random() % 70;
    std::vector<std::vector<Digest>> files(count);
    std::vector<Digest> shared;
    for (int i = 0; i < 20; ++i) shared.push_back(RandomDigest(random));
    for (auto& digests : files) {
      const std::size_t size = random() % 4 == 0 ? 0 : random() % 3000;
      for (std::size_t i = 0; i < size; ++i) {
        Digest digest = RandomDigest(random);
        if (random() % 8 == 0) digest = shared[random() % shared.size()];
        if (random() % 8 == 0) std::fill(digest.bytes, digest.bytes + 8, 0x5A);
        if (random() % 500 == 0) digest = highest;
        digests.push_back(digest);
      }
      std::sort(digests.begin(), digests.end());
    }
    // Each file behind a header of its own length, as digest files are read from an offset.
    std::vector<OpenFile> open(count);
    std::vector<DigestFile> digestFiles(count);
    std::vector<const DigestFile*> pointers;
    std::vector<Digest> expected;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string path = dir / ("digests-" + std::to_string(i));
      std::string bytes(i % 50, 'h');
      for (const Digest& digest : files[i]) {
        bytes.append(reinterpret_cast<const char*>(digest.bytes), kDigestSize);
      }
      WriteFileBytes(path, bytes);
      open[i] = OpenIfOpens(path);
      digestFiles[i] = DigestFile{&open[i], path, i % 50, files[i].size(), {}};
      pointers.push_back(&digestFiles[i]);
      expected.insert(expected.end(), files[i].begin(), files[i].end());
    }
    std::sort(expected.begin(), expected.end());
    DigestMerge merge;
    StartDigestMerge(merge, pointers);
    std::vector<Digest> merged;
    for (Digest digest; NextMergedDigest(merge, digest);) merged.push_back(digest);
    ASSERT_EQ(merged.size(), expected.size());
    EXPECT_TRUE(merged == expected);
  }
}

// Many small packets: each commit merges the new run with the newest runs while they are not
// much larger, so the runs are merged again and again.
TEST(LedgerStore, CommitsMergedBySizeAnswerAsASet) {
  std::mt19937_64 random(9);
  std::vector<Digest> pool;
  for (int i = 0; i < 20000; ++i) pool.push_back(RandomDigest(random));
  ExpectAnswersOfASet(pool, std::vector<int>(12, 3000));
}

// Identities that all begin alike crowd into the table's last slots and past its end: the table
// goes to a run whenever its overflow is full, and the zero digest is one identity among them.
TEST(LedgerStore, IdentitiesThatBeginAlikeStillAnswerAsASet) {
  std::mt19937_64 random(8);
  std::vector<Digest> pool{Digest{}};
  for (int i = 0; i < 20000; ++i) {
    Digest digest = RandomDigest(random);
    digest.bytes[0] = 0xFF;
    digest.bytes[1] |= 0xFE;
    pool.push_back(digest);
  }
  ExpectAnswersOfASet(pool, {30000, 10000});
}

// The merges in parts, of the packet's runs as they pile up and of the commit, write the runs and
// the filter that one merge from start to end writes, byte for byte, for any number of parts: the
// packet's runs alone into an empty ledger
// (the filter made for them) and into one whose filter has room; a tiny packet, whose parts are
// smaller than a block; a packet counted again, whose identities the merged runs hold already; a
// run damaged in a block; identities whose high halves are equal, or lie on the parts' edges.
TEST(LedgerStore, AMergeInPartsWritesWhatOneMergeWrites) {
  std::mt19937_64 random(12);
  std::vector<Digest> pool;
  for (int i = 0; i < 600000; ++i) pool.push_back(RandomDigest(random));
  for (int i = 0; i < 3000; ++i) {
    Digest digest = RandomDigest(random);
    std::fill(digest.bytes, digest.bytes + 8, 0x42);
    pool.push_back(digest);
  }
  for (const std::uint64_t parts : {std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{8}}) {
    for (std::uint64_t edge = 1; edge < parts; ++edge) {
      const auto high =
          static_cast<std::uint64_t>((static_cast<unsigned __int128>(edge) << 64) / parts);
      for (const std::uint64_t at : {high - 1, high, high + 1}) {
        Digest digest = RandomDigest(random);
        for (int j = 0; j < 8; ++j)
          digest.bytes[j] = static_cast<unsigned char>(at >> (56 - 8 * j));
        pool.push_back(digest);
      }
    }
  }
  struct Packet {
    int identities;
    bool countAgain;
    bool damageNewestRun;  // before the packet is read
  };
  const std::vector<Packet> packets{
      {150000, false, false}, {300, false, false}, {120000, true, false}, {150000, false, true}};
  const auto commitAll = [&](std::size_t parts, const std::string& database,
                             std::vector<std::string>& ledgers) {
    std::mt19937_64 draw(13);
    for (const Packet& packet : packets) {
      if (packet.damageNewestRun) {
        const std::string folder = database + ".seen";
        std::string newest;
        for (const std::string& name : DirectoryEntries(folder)) {
          if (name.rfind("run-", 0) == 0 && name > newest) newest = name;
        }
        std::string bytes = ReadFileBytes(folder + "/" + newest);
        bytes[64 + 4096 * 3 + 100] ^= 0x10;
        WriteFileBytes(folder + "/" + newest, bytes);
      }
      auto ledger = std::make_unique<Ledger>();
      ledger->mergeParts = parts;
      ledger->mergeWidth = 3;  // the packet's runs merged as they pile up, in parts too
      OpenLedger(*ledger, database, "KESTRAN.TXT", packet.countAgain);
      StartLedgerScan(*ledger, std::uint64_t{1} << 27);
      for (int i = 0; i < packet.identities; ++i) {
        const Digest& identity = pool[draw() % pool.size()];
        if (!KnownIdentity(*ledger, identity)) RecordIdentity(*ledger, identity);
      }
      WriteLedgerCommit(*ledger, DatabaseState{}, "");
      FinishLedgerCommit(*ledger);
      ledgers.push_back(LedgerBytes(database + ".seen"));
    }
  };
  TempDir dir;
  std::vector<std::string> expected;
  commitAll(1, dir / "one.TXT", expected);
  for (const std::size_t parts : {std::size_t{2}, std::size_t{3}, std::size_t{8}}) {
    SCOPED_TRACE(parts);
    TempDir partsDir;
    std::vector<std::string> written;
    commitAll(parts, partsDir / "one.TXT", written);
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(written[i] == expected[i]) << "after packet " << i;
    }
  }
}

// A commit leaves the runs before it as they are when they are larger than its packet's: they are
// merged while a later packet is scanned, and that packet's commit names the merged run in their
// place. A packet that stops, or commits nothing, keeps nothing of its merge.
TEST(LedgerStore, RunsLeftBesideEachOtherAreMergedWhileTheNextPacketIsScanned) {
  std::mt19937_64 random(14);
  std::vector<Digest> pool;
  for (int i = 0; i < 400000; ++i) pool.push_back(RandomDigest(random));
  TempDir dir;
  const std::string database = dir / "KESTRAN.TXT";
  const auto runFiles = [&] {
    std::size_t count = 0;
    for (const std::string& name : DirectoryEntries(database + ".seen")) {
      if (name.rfind("run-", 0) == 0) ++count;
    }
    return count;
  };
  std::set<Digest> counted;
  std::size_t next = 0;
  // Identities never counted before, that many, from the pool in turn.
  const auto packet = [&](int identities, bool commit) {
    auto ledger = std::make_unique<Ledger>();
    OpenLedger(*ledger, database, "KESTRAN.TXT", false);
    StartLedgerScan(*ledger, std::uint64_t{1} << 30);
    for (int i = 0; i < identities; ++i) {
      const Digest& identity = pool[next++];
      ASSERT_FALSE(KnownIdentity(*ledger, identity));
      RecordIdentity(*ledger, identity);
      if (commit) counted.insert(identity);
    }
    if (!commit) {
      next -= static_cast<std::size_t>(identities);
      return;  // the packet stopped: its ledger goes with its merge
    }
    WriteLedgerCommit(*ledger, DatabaseState{}, "");
    FinishLedgerCommit(*ledger);
  };
  packet(150000, true);
  packet(120000, true);
  EXPECT_EQ(runFiles(), 2u) << "the commit merged the larger run";
  const std::string before = LedgerBytes(database + ".seen");
  packet(1000, false);
  EXPECT_EQ(LedgerBytes(database + ".seen"), before) << "a stopped packet left its merge";
  {
    auto ledger = std::make_unique<Ledger>();
    OpenLedger(*ledger, database, "KESTRAN.TXT", false);
    StartLedgerScan(*ledger, std::uint64_t{1} << 30);
    DropLedgerMerge(*ledger);  // as a packet that commits nothing
  }
  EXPECT_EQ(LedgerBytes(database + ".seen"), before) << "a packet that commits nothing merged";
  packet(1000, true);
  EXPECT_EQ(runFiles(), 2u) << "the runs were not merged while the packet was scanned";
  auto ledger = std::make_unique<Ledger>();
  OpenLedger(*ledger, database, "KESTRAN.TXT", false);
  ASSERT_EQ(ledger->runs.size(), 2u);
  EXPECT_EQ(ledger->runs[0]->about.count, 270000u);
  EXPECT_EQ(ledger->runs[1]->about.count, 1000u);
  StartLedgerScan(*ledger, 1 << 20);
  for (std::size_t i = 0; i < next + 1000; ++i) {
    ASSERT_EQ(KnownIdentity(*ledger, pool[i]), counted.count(pool[i]) != 0) << i;
  }
}

}  // namespace
