#include "ledger/ledger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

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
// every answer of the ledger, and of the ledger read again from its files, is that of a plain set.
void ExpectAnswersOfASet(const std::vector<Digest>& pool, const std::vector<int>& packets) {
  TempDir dir;
  const std::string database = dir / "KESTRAN.TXT";  // not there: the ledger belongs to none
  std::mt19937_64 random(11);
  std::set<Digest> counted;
  for (std::size_t packet = 0; packet < packets.size(); ++packet) {
    SCOPED_TRACE(packet);
    auto ledger = std::make_unique<Ledger>();
    OpenLedger(*ledger, database, "KESTRAN.TXT", false);
    StartLedgerScan(
        *ledger,
        std::uint64_t{1} << 27);  // room for the identities, as a message file of 128 MiB gives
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
}

// Two packets of identities, each with repeats, enough of them that the table spills into runs
// and, in the first packet, the runs are merged into one.
TEST(LedgerStore, AnswersAsASetOfEveryIdentityRecorded) {
  std::mt19937_64 random(7);
  std::vector<Digest> pool;
  for (int i = 0; i < 3000000; ++i) pool.push_back(RandomDigest(random));
  ExpectAnswersOfASet(pool, {450000, 90000});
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

}  // namespace
