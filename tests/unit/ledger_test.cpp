#include "ledger/ledger.h"

#include <gtest/gtest.h>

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
// every answer of the ledger and every ledger file are those of a plain set.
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
      ASSERT_EQ(RecordIdentity(*ledger, identity), before) << i;
      counted.insert(identity);
    }
    WritePendingLedger(*ledger, DatabaseState{}, "");
    InstallPendingLedger(*ledger);
    const std::string bytes = ReadFileBytes(database + ".seen");
    ASSERT_EQ(bytes.size(), 48 + 16 * counted.size());
    std::size_t at = 48;
    for (const Digest& identity : counted) {
      ASSERT_EQ(bytes.compare(at, 16, reinterpret_cast<const char*>(identity.bytes), 16), 0);
      at += 16;
    }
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
