// The identities made ahead by a thread against the scan's own: message by message, and through a
// whole scan of a packet, on random message files with cut ends, bad block counts, repeated
// messages and messages longer than a run of blocks.
#include "scan/identity_ahead.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ledger/ledger.h"
#include "people/folx.h"
#include "scan/header_fields.h"
#include "scan/packet_scan.h"
#include "test_support.h"

namespace {

std::string RandomText(std::mt19937& random, std::size_t size) {
  static const char kBytes[] = "abc XYZ\r\n\343\1@SEEN-BY: MSGID:*0123";
  std::string text(size, ' ');
  for (char& c : text) c = kBytes[random() % (sizeof kBytes - 1)];
  return text;
}

// A packet header, then messages: most of them proper, with kludges, origin lines and repeats;
// some with a block count of 0, below 0, of letters or far past the end; some of more blocks than a
// run of them; the file cut anywhere, inside a block too.
std::string RandomMessageFile(std::mt19937& random) {
  std::string file(kBlockSize, 'P');
  std::vector<std::string> made;
  const int messages = 1 + static_cast<int>(random() % 400);
  for (int m = 0; m < messages; ++m) {
    if (!made.empty() && random() % 8 == 0) {
      file += made[random() % made.size()];  // the same message again
      continue;
    }
    std::string header = RandomText(random, kBlockSize);
    const std::string from = "Sender " + std::to_string(random() % 30);
    header.replace(kFromField.at, from.size(), from);
    std::int64_t textBlocks = static_cast<std::int64_t>(random() % 12);
    if (random() % 25 == 0) textBlocks = kRunBlocks + static_cast<std::int64_t>(random() % 700);
    std::string count = std::to_string(textBlocks + 1);
    switch (random() % 30) {
      case 0:
        count = "0";
        break;
      case 1:
        count = "-3";
        break;
      case 2:
        count = "ab";
        break;
      case 3:
        count = "999999";
        break;
      default:
        break;
    }
    count.resize(kBlockCountField.width, ' ');
    header.replace(kBlockCountField.at, kBlockCountField.width, count);
    std::string text;
    if (random() % 3 == 0) text += "\1MSGID: 1:2/" + std::to_string(random() % 50) + " 1234\r";
    text += RandomText(random, static_cast<std::size_t>(random() % 300));
    text += "\r * Origin: a board (1:" + std::to_string(random() % 9) + "/" +
            std::to_string(random() % 40) + ")\r";
    text.resize(static_cast<std::size_t>(textBlocks) * kBlockSize, ' ');
    made.push_back(header + text);
    file += made.back();
  }
  if (random() % 3 == 0) file.resize(random() % file.size());
  return file;
}

// The scan's own walk of the file: every message it makes identities for, in order.
std::vector<AheadIdentity> IdentitiesInScan(const std::string& path, bool wantBlocks) {
  std::vector<AheadIdentity> all;
  MessageFile messages;
  OpenMessageFile(messages, path, MessageReading::kPlain);
  MessageIdentity identity;
  ReadBlock(messages);
  while (!messages.endReached) {
    ReadBlock(messages);
    AheadIdentity made;
    made.headerOffset = messages.position - kBlockSize;
    made.blockCount = BlockCount(messages.block);
    if (made.blockCount <= 0) continue;
    StartMessageIdentity(identity, messages.block, static_cast<std::size_t>(made.blockCount - 1),
                         wantBlocks);
    ReadMessageText(messages, made.blockCount - 1, &identity, nullptr);
    made.identities = EndMessageIdentity(identity);
    all.push_back(made);
  }
  return all;
}

bool SameDigest(const Digest& a, const Digest& b) {
  return std::memcmp(a.bytes, b.bytes, kDigestSize) == 0;
}

TEST(IdentityAhead, GivesTheScansIdentitiesInOrderAndEndsWhereverLeft) {
  std::mt19937 random(24);
  for (int round = 0; round < 60; ++round) {
    TempDir dir;
    WriteFileBytes(dir / "MESSAGES.DAT", RandomMessageFile(random));
    const bool wantBlocks = round % 2 == 1;
    const std::vector<AheadIdentity> expected = IdentitiesInScan(dir / "MESSAGES.DAT", wantBlocks);
    IdentityAhead ahead;
    StartIdentityAhead(ahead, dir / "MESSAGES.DAT", wantBlocks);
    ASSERT_TRUE(IdentityAheadRunning(ahead));
    // Some rounds leave early, with the thread waiting for its batches: it must end all the same.
    const std::size_t leaveAt = round % 5 == 0 ? expected.size() / 2 : expected.size();
    for (std::size_t i = 0; i < leaveAt; ++i) {
      AheadIdentity made;
      ASSERT_TRUE(NextAheadIdentity(ahead, made)) << round << " " << i;
      const AheadIdentity& want = expected[i];
      ASSERT_EQ(made.headerOffset, want.headerOffset);
      ASSERT_EQ(made.blockCount, want.blockCount);
      ASSERT_TRUE(SameDigest(made.identities.text, want.identities.text));
      ASSERT_EQ(made.identities.haveMsgid, want.identities.haveMsgid);
      ASSERT_TRUE(SameDigest(made.identities.msgid, want.identities.msgid));
      ASSERT_EQ(made.identities.haveBlocks, want.identities.haveBlocks);
      ASSERT_TRUE(SameDigest(made.identities.blocks, want.identities.blocks));
    }
    AheadIdentity past;
    if (leaveAt == expected.size()) {
      ASSERT_FALSE(NextAheadIdentity(ahead, past));
    }
    EndIdentityAhead(ahead);
    ASSERT_FALSE(IdentityAheadRunning(ahead));
  }
}

// What a whole scan of the packet gives: the table at every save, the counts, and the identities
// it recorded for the ledger.
struct ScanResult {
  std::vector<std::string> tables;
  RunCounters counters;
  std::vector<std::string> recorded;
  bool aheadToTheEnd = false;  // the scan took every identity from the thread
};

ScanResult ScanPacket(const TempDir& dir, const ScanSettings& settings, IdentityMaking making) {
  ScanResult result;
  Ledger ledger;
  OpenLedger(ledger, dir / "FOLX.DAT", "FOLX.DAT", false);
  auto folx = std::make_unique<Folx>();
  ClearFolx(*folx);
  auto scan = std::make_unique<PacketScan>();
  StartPacketScan(*scan, settings, dir / "MESSAGES.DAT", dir / "HEADERS.DAT", ledger, making);
  EXPECT_EQ(IdentityAheadRunning(scan->ahead), making == IdentityMaking::kAhead);
  const auto table = [&] {
    std::string bytes;
    for (int s = 1; s <= folx->peopleCount; ++s) {
      bytes.append(reinterpret_cast<const char*>(&folx->slots[s]), sizeof(PersonRecord));
    }
    return bytes;
  };
  while (ScanUntilTableFull(*scan, *folx, ledger)) {
    result.tables.push_back(table());
    ClearFolx(*folx);
  }
  result.tables.push_back(table());
  result.counters = scan->counters;
  result.aheadToTheEnd = IdentityAheadRunning(scan->ahead);
  for (const Digest& digest : ledger.table) {
    result.recorded.emplace_back(reinterpret_cast<const char*>(digest.bytes), kDigestSize);
  }
  return result;
}

TEST(IdentityAhead, AScanGivesTheSameWithTheThreadAndWithout) {
  std::mt19937 random(2024);
  RunCounters all;  // the rounds together must have met every case
  for (int round = 0; round < 40; ++round) {
    TempDir dir;
    WriteFileBytes(dir / "MESSAGES.DAT", RandomMessageFile(random));
    ScanSettings settings;
    if (round % 2 == 1) settings.addressFrom = AddressSource::kOrigin;
    const ScanResult inScan = ScanPacket(dir, settings, IdentityMaking::kInScan);
    const ScanResult ahead = ScanPacket(dir, settings, IdentityMaking::kAhead);
    EXPECT_EQ(ahead.tables, inScan.tables) << round;
    EXPECT_EQ(ahead.recorded, inScan.recorded) << round;
    EXPECT_EQ(ahead.counters.withAddress, inScan.counters.withAddress);
    EXPECT_EQ(ahead.counters.withoutAddress, inScan.counters.withoutAddress);
    EXPECT_EQ(ahead.counters.badZone, inScan.counters.badZone);
    EXPECT_EQ(ahead.counters.passedOver, inScan.counters.passedOver);
    EXPECT_TRUE(ahead.aheadToTheEnd) << round;
    all.withAddress += inScan.counters.withAddress;
    all.withoutAddress += inScan.counters.withoutAddress;
    all.passedOver += inScan.counters.passedOver;
  }
  EXPECT_GT(all.withAddress, 0);
  EXPECT_GT(all.withoutAddress, 0);
  EXPECT_GT(all.passedOver, 0);
}

}  // namespace
