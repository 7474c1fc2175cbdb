// The messages read ahead by threads against the scan's own reading: message by message, and
// through a whole scan of a packet, on random message files with cut ends, bad block counts,
// repeated messages and messages longer than a run of blocks, with every address source.
#include "scan/message_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ledger/ledger.h"
#include "people/folx.h"
#include "scan/header_fields.h"
#include "scan/packet_scan.h"
#include "system/console.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "test_support.h"
#include "text/failure_text.h"

namespace {

std::string RandomText(std::mt19937& random, std::size_t size) {
  static const char kBytes[] = "abc XYZ\r\n\343\1@SEEN-BY: MSGID:*0123";
  std::string text(size, ' ');
  for (char& c : text) c = kBytes[random() % (sizeof kBytes - 1)];
  return text;
}

// A packet header, then messages: most of them proper, with kludges, origin lines and repeats;
// some with a block count of 0, below 0, of letters or far past the end; some of more blocks than a
// run of them; some without a date, some with a block of text that looks like a header; the file
// cut anywhere, inside a block too.
std::string RandomMessageFile(std::mt19937& random, int mostMessages = 400,
                              std::vector<std::string>* each = nullptr) {
  std::string file(kBlockSize, 'P');
  std::vector<std::string> made;
  const int messages = 1 + static_cast<int>(random() % static_cast<unsigned>(mostMessages));
  for (int m = 0; m < messages; ++m) {
    if (!made.empty() && random() % 8 == 0) {
      file += made[random() % made.size()];  // the same message again
      continue;
    }
    std::string header = RandomText(random, kBlockSize);
    // Most headers have a date and a time, which the threads look for where a piece of the file
    // begins; the others are taken as text there, and read by the scan itself.
    if (random() % 10 != 0) {
      header.replace(kDateField.at, kDateField.width, "03-14-95");
      header.replace(kTimeField.at, kTimeField.width, "21:07");
    }
    const std::string from = "Sender " + std::to_string(random() % 30);
    header.replace(kFromField.at, from.size(), from);
    if (random() % 4 == 0) header.replace(kToField.at, 8, "SENDER 7");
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
    text += "\r * Origin: a board (" + std::to_string(random() % 9) + ":" +
            std::to_string(random() % 9) + "/" + std::to_string(random() % 40) + ")\r";
    text.resize(static_cast<std::size_t>(textBlocks) * kBlockSize, ' ');
    // Some texts hold a block that looks like a header, where a thread may take it for one.
    if (textBlocks > 1 && random() % 6 == 0) {
      std::string fake = header;
      // Some claim a length far past the file's end, which a thread leaves to the scan.
      fake.replace(kBlockCountField.at, kBlockCountField.width,
                   random() % 3 == 0 ? "99999 " : "3     ");
      text.replace(kBlockSize * (random() % static_cast<std::size_t>(textBlocks)), kBlockSize,
                   fake);
    }
    made.push_back(header + text);
    file += made.back();
  }
  if (each != nullptr) {
    *each = made;
    return file;
  }
  if (random() % 3 == 0) file.resize(random() % file.size());
  return file;
}

// Settings that meet every case of the scan's decisions: the origin rule or the last block, a zone
// limit, twits, the user's names; HEADERS.DAT for some.
ScanSettings RandomSettings(std::mt19937& random) {
  ScanSettings settings;
  const AddressSource sources[] = {AddressSource::kLastBlock, AddressSource::kOrigin,
                                   AddressSource::kHeaders};
  settings.addressFrom = sources[random() % 3];
  if (random() % 2 == 0) settings.maxZone = 4;
  if (random() % 2 == 0) settings.twitNames = {"3, SENDER", "1*"};
  if (random() % 2 == 0) settings.yourNames = {"SENDER 7"};
  return settings;
}

// A HEADERS.DAT with sections for some of the file's offsets, in order: an address, one of a bad
// zone, a QWK-net path.
std::string RandomHeaders(std::mt19937& random, std::size_t fileSize) {
  std::string headers;
  for (std::size_t offset = kBlockSize; offset < fileSize; offset += kBlockSize) {
    if (random() % 6 != 0) continue;
    char name[32];
    std::snprintf(name, sizeof name, "[%zx]\n", offset);
    headers += name;
    const char* const values[] = {"7:1/2", "9:8/7@fidonet", "HUB/A/B"};
    headers += std::string("Sender.NetAddr: ") + values[random() % 3] + "\n";
  }
  return headers;
}

// The scan's own reading of the file: every message, in order.
std::vector<ScannedMessage> MessagesInScan(const std::string& path, const ScanSettings& settings,
                                           bool wantBlocks, const Ledger& ledger) {
  std::vector<ScannedMessage> all;
  MessageFile messages;
  OpenMessageFile(messages, path);
  MessageReader reader;
  StartMessageReader(reader, settings, wantBlocks, ledger);
  ReadBlock(messages);
  ScannedMessage made;
  while (!messages.endReached) {
    if (ReadScannedMessage(reader, messages, made)) all.push_back(made);
  }
  return all;
}

bool SameDigest(const Digest& a, const Digest& b) {
  return std::memcmp(a.bytes, b.bytes, kDigestSize) == 0;
}

void ExpectSameMessage(const ScannedMessage& made, const ScannedMessage& want) {
  ASSERT_EQ(made.headerOffset, want.headerOffset);
  ASSERT_EQ(made.blockCount, want.blockCount);
  ASSERT_EQ(FieldText(made.person.name), FieldText(want.person.name));
  ASSERT_EQ(FieldText(made.person.dateTime), FieldText(want.person.dateTime));
  ASSERT_EQ(made.person.msgs, want.person.msgs);
  ASSERT_EQ(made.person.your, want.person.your);
  ASSERT_EQ(made.twit, want.twit);
  ASSERT_EQ(made.found, want.found);
  if (want.found) {
    ASSERT_EQ(FieldText(made.person.address), FieldText(want.person.address));
  }
  ASSERT_EQ(made.badZone, want.badZone);
  if (want.found) {
    ASSERT_EQ(made.keys.place, want.keys.place);
    ASSERT_EQ(made.keys.stampGood, want.keys.stampGood);
    if (want.keys.stampGood) {
      ASSERT_EQ(made.keys.stamp, want.keys.stamp);
    }
  }
  ASSERT_TRUE(SameDigest(made.identities.text, want.identities.text));
  ASSERT_EQ(made.identities.haveMsgid, want.identities.haveMsgid);
  ASSERT_TRUE(SameDigest(made.identities.msgid, want.identities.msgid));
  ASSERT_EQ(made.identities.haveBlocks, want.identities.haveBlocks);
  ASSERT_TRUE(SameDigest(made.identities.blocks, want.identities.blocks));
}

TEST(MessageAhead, ReadsEveryMessageAsTheScanReadsItAndEndsWhereverLeft) {
  std::mt19937 random(24);
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    WriteFileBytes(dir / "MESSAGES.DAT", RandomMessageFile(random));
    const ScanSettings settings = RandomSettings(random);
    const bool wantBlocks = round % 2 == 1;
    const Ledger ledger;
    const std::vector<ScannedMessage> expected =
        MessagesInScan(dir / "MESSAGES.DAT", settings, wantBlocks, ledger);
    MessageAhead ahead;
    ahead.threads = 1 + static_cast<std::size_t>(round % 4);  // one to four, as files call for
    // Small pieces in some rounds: many of them, long messages over several. In some, a thread
    // leaves a message reaching a little past its piece to the scan.
    if (round % 3 == 1) ahead.mostPieceBytes = kBlockSize * (1 + random() % 40);
    if (round % 4 == 3) ahead.farthestPast = kBlockSize * (random() % 8);
    StartMessageAhead(ahead, dir / "MESSAGES.DAT", settings, wantBlocks, ledger);
    ASSERT_TRUE(MessageAheadRunning(ahead));
    // Some rounds leave early, with the threads waiting for their pieces: they must end all the
    // same. In others the first reading thread, or the last, stops part of the way, as one that
    // cannot read would: the scan reads its pieces by itself.
    const std::size_t leaveAt = round % 5 == 0 ? expected.size() / 2 : expected.size();
    // Stopped early, a thread still has batches to be posted to it, which the scan then reads.
    const std::size_t stopAt = round % 10 < 5 ? 0 : expected.size() / 3;
    for (std::size_t i = 0; i < leaveAt; ++i) {
      if (i == stopAt && round % 5 == 1) EndWorkerThread(ahead.workers.front()->thread);
      if (i == stopAt && round % 5 == 2) EndWorkerThread(ahead.workers.back()->thread);
      const ScannedMessage* const made = NextAheadMessage(ahead);
      ASSERT_NE(made, nullptr) << i;
      ExpectSameMessage(*made, expected[i]);
    }
    if (leaveAt == expected.size()) {
      ASSERT_EQ(NextAheadMessage(ahead), nullptr);
    }
    EndMessageAhead(ahead);
    ASSERT_FALSE(MessageAheadRunning(ahead));
  }
}

// What a whole scan of the packet gives: the table at every save, the counts, and the identities
// it recorded for the ledger.
struct ScanResult {
  std::vector<std::string> tables;
  RunCounters counters;
  std::vector<std::string> recorded;
  std::string console;               // the progress marks
  std::vector<std::string> reports;  // the warnings, in order
  std::string stop;                  // the error line of the stop that ended the scan
  std::uint64_t piecesRight = 0;
  std::uint64_t ownReads = 0;
};

// With `commit`, the ledger's commit follows the scan.
ScanResult ScanPacket(const TempDir& dir, const ScanSettings& settings, ScanReading reading,
                      bool commit = false) {
  ScanResult result;
  ConsoleCapture console;
  HoldReportsOnThisThread(&result.reports);
  Ledger ledger;
  OpenLedger(ledger, dir / "FOLX.DAT", "FOLX.DAT", false);
  auto folx = std::make_unique<Folx>();
  ClearFolx(*folx);
  auto scan = std::make_unique<PacketScan>();
  scan->ahead.threads = 3;  // as a larger file would have them
  scan->ahead.mostPieceBytes = 4096;
  StartPacketScan(*scan, settings, dir / "MESSAGES.DAT", dir / "HEADERS.DAT", ledger, reading);
  EXPECT_EQ(ScanReadsAhead(*scan), reading == ScanReading::kAhead);
  const auto table = [&] {
    std::string bytes;
    for (int s = 1; s <= folx->peopleCount; ++s) {
      bytes.append(reinterpret_cast<const char*>(&folx->slots[s]), sizeof(PersonRecord));
    }
    return bytes;
  };
  try {
    while (ScanUntilTableFull(*scan, *folx, ledger)) {
      result.tables.push_back(table());
      ClearFolx(*folx);
    }
  } catch (const Stop& stop) {
    result.stop = ErrorLine(stop);
    scan.reset();  // the threads end as the stop leaves the scan
  }
  result.tables.push_back(table());
  result.console = console.text;
  HoldReportsOnThisThread(nullptr);
  if (scan == nullptr) return result;
  result.counters = scan->counters;
  for (const Digest& digest : ledger.table) {
    result.recorded.emplace_back(reinterpret_cast<const char*>(digest.bytes), kDigestSize);
  }
  result.piecesRight = scan->ahead.piecesRight;
  result.ownReads = scan->ahead.ownReads;
  if (commit) {
    scan.reset();
    WriteLedgerCommit(ledger, DatabaseState{}, "");
    FinishLedgerCommit(ledger);
  }
  return result;
}

TEST(MessageAhead, AScanGivesTheSameWithTheThreadsAndWithout) {
  std::mt19937 random(2024);
  RunCounters all;  // the rounds together must have met every case
  std::uint64_t piecesRight = 0;
  std::uint64_t ownReads = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    const std::string file = RandomMessageFile(random);
    WriteFileBytes(dir / "MESSAGES.DAT", file);
    const ScanSettings settings = RandomSettings(random);
    if (settings.addressFrom == AddressSource::kHeaders) {
      WriteFileBytes(dir / "HEADERS.DAT", RandomHeaders(random, file.size()));
    }
    const ScanResult inScan = ScanPacket(dir, settings, ScanReading::kInScan);
    const ScanResult ahead = ScanPacket(dir, settings, ScanReading::kAhead);
    EXPECT_EQ(ahead.tables, inScan.tables);
    EXPECT_EQ(ahead.recorded, inScan.recorded);
    EXPECT_EQ(ahead.console, inScan.console);
    EXPECT_EQ(ahead.counters.withAddress, inScan.counters.withAddress);
    EXPECT_EQ(ahead.counters.withoutAddress, inScan.counters.withoutAddress);
    EXPECT_EQ(ahead.counters.badZone, inScan.counters.badZone);
    EXPECT_EQ(ahead.counters.twitSkipped, inScan.counters.twitSkipped);
    EXPECT_EQ(ahead.counters.passedOver, inScan.counters.passedOver);
    all.withAddress += inScan.counters.withAddress;
    all.withoutAddress += inScan.counters.withoutAddress;
    all.badZone += inScan.counters.badZone;
    all.twitSkipped += inScan.counters.twitSkipped;
    all.passedOver += inScan.counters.passedOver;
    piecesRight += ahead.piecesRight;
    ownReads += ahead.ownReads;
  }
  // The threads' guesses of where their pieces' messages begin were right, and wrong too.
  EXPECT_GT(piecesRight, 0u);
  EXPECT_GT(ownReads, 0u);
  EXPECT_GT(all.withAddress, 0);
  EXPECT_GT(all.withoutAddress, 0);
  EXPECT_GT(all.badZone, 0);
  EXPECT_GT(all.twitSkipped, 0);
  EXPECT_GT(all.passedOver, 0);
}

// The deciding thread against the scan deciding alone, where it matters most: files of thousands of
// messages, so that every batch is in use at once; a run of the ledger damaged, which the lookups
// find and warn of; a stop of the scan in the middle of the file, for a bad date-time of a person
// already in the table. The warnings, the console up to the stop, the stop and the tables are the
// same, and the stop leaves no thread behind.
TEST(MessageAhead, AScanThatWarnsOrStopsGivesTheSameWithTheThreadsAndWithout) {
  std::mt19937 random(1995);
  int warned = 0;
  int stopped = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    std::vector<std::string> messages;
    while (messages.size() < 1000) RandomMessageFile(random, 2000, &messages);
    // Only messages whose block counts are right: the others take the rest of the file, or texts
    // for headers.
    messages.erase(std::remove_if(messages.begin(), messages.end(),
                                  [](const std::string& message) {
                                    const char first = message[kBlockCountField.at];
                                    return first < '1' || first > '9' ||
                                           message.compare(kBlockCountField.at, 6, "999999") == 0;
                                  }),
                   messages.end());
    ScanSettings settings;
    settings.addressFrom = AddressSource::kOrigin;
    const std::size_t half = messages.size() / 2;
    // A whole message with a date, well after the first half.
    std::size_t badAfter = half + messages.size() / 5;
    const auto whole = [&](const std::string& message) {
      const std::string count = message.substr(kBlockCountField.at, kBlockCountField.width);
      return message.compare(kDateField.at, kDateField.width, "03-14-95") == 0 && count[0] >= '4' &&
             count[0] <= '9' && std::stoi(count) < 14 && message[kBlockSize] != '\1';
    };
    while (!whole(messages[badAfter])) ++badAfter;
    std::string file(kBlockSize, 'P');
    for (std::size_t m = 0; m < messages.size(); ++m) {
      file += messages[m];
      // The same sender with a bad month, right after it: the person's date-times are compared.
      if (round % 2 == 0 && m == badAfter) {
        std::string again = messages[m];
        again.replace(kDateField.at, kDateField.width, "13-14-95");
        again[kBlockSize] = '#';  // and another text: no message counted before
        file += again;
      }
    }
    if (round % 4 < 2) {
      // The first half counted and committed, then a byte of its run's entries changed.
      std::string first(kBlockSize, 'P');
      for (std::size_t m = 0; m < half; ++m) first += messages[m];
      WriteFileBytes(dir / "MESSAGES.DAT", first);
      ScanPacket(dir, settings, ScanReading::kInScan, true);
      const std::string run = dir / "FOLX.DAT.seen/run-1";
      std::string bytes = ReadFileBytes(run);
      ASSERT_GT(bytes.size(), 4096u);
      bytes[bytes.size() / 2] ^= 0x40;
      WriteFileBytes(run, bytes);
    }
    WriteFileBytes(dir / "MESSAGES.DAT", file);
    const ScanResult inScan = ScanPacket(dir, settings, ScanReading::kInScan);
    const ScanResult ahead = ScanPacket(dir, settings, ScanReading::kAhead);
    EXPECT_EQ(ahead.reports, inScan.reports);
    EXPECT_EQ(ahead.stop, inScan.stop);
    EXPECT_EQ(ahead.console, inScan.console);
    EXPECT_EQ(ahead.tables, inScan.tables);
    EXPECT_EQ(ahead.recorded, inScan.recorded);
    EXPECT_EQ(ahead.counters.passedOver, inScan.counters.passedOver);
    EXPECT_EQ(ahead.counters.withAddress, inScan.counters.withAddress);
    warned += !inScan.reports.empty();
    stopped += !inScan.stop.empty();
  }
  EXPECT_GT(warned, 0);
  EXPECT_GT(stopped, 0);
}

}  // namespace
