#include "database/ledger.h"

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

// Two packets of identities, each with repeats, enough of them that the table spills into runs
// and, in the first packet, the runs are merged into one: every answer of the ledger is the answer
// of a plain set.
TEST(LedgerStore, AnswersAsASetOfEveryIdentityRecorded) {
  TempDir dir;
  const std::string database = dir / "KESTRAN.TXT";  // not there: the ledger belongs to none
  std::mt19937_64 random(7);
  std::vector<Digest> pool;
  for (int i = 0; i < 3000000; ++i) pool.push_back(RandomDigest(random));
  std::set<Digest> counted;
  for (int packet = 0; packet < 2; ++packet) {
    SCOPED_TRACE(packet);
    auto ledger = std::make_unique<Ledger>();
    OpenLedger(*ledger, database, "KESTRAN.TXT", false);
    StartLedgerScan(
        *ledger,
        std::uint64_t{1} << 27);  // room for the identities, as a message file of 128 MiB gives
    for (int i = 0; i < (packet == 0 ? 450000 : 90000); ++i) {
      const Digest& identity = pool[random() % pool.size()];
      const bool before = counted.count(identity) != 0;
      ASSERT_EQ(CountedBefore(*ledger, identity), before) << i;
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

}  // namespace
