// What counts as the same message and what the ledger records, through the real binary: only a
// message the directory counted is recorded, so a later run with other settings reads the others as
// new; a message is known by its MSGID and by its text as a reader sees it, so the same echo from
// two mail doors counts once; and a ledger written by the first version with a ledger still passes
// over every message it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expect_run.h"
#include "qwk_writer.h"
#include "test_support.h"

namespace {

const std::string kConfig = "UNARCHIVE=\"cp\"\r\n";
const std::string kFixture = std::string(KESTRAN_SOURCE_DIR) + "/tests/fixtures/first-ledger/";

qwk::Message Msg(const std::string& from, const std::string& address, const std::string& time) {
  return qwk::FidoMessage(from, "SYSOP", address, "01-15-94", time);
}

const std::string kAnnLine =
    "1:1/1             Adams, Ann               01-15-94 10:00     1      \r\n";

// The ledger, database and packet that the first version with a ledger wrote and read: the run
// passes all six messages over (the twit, the bad zone and the one without an address among
// them, which that version recorded), and a later packet adds to that ledger, which keeps its
// layout's name.
TEST(SameMessage, ALedgerOfTheFirstVersionPassesOverEveryMessageItHolds) {
  TempDir dir;
  for (const char* name : {"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}) {
    WriteFileBytes(dir / name, ReadFileBytes(kFixture + name));
  }
  const std::string packet = ReadFileBytes(kFixture + "MESSAGES.DAT");
  ASSERT_EQ(packet.size(), 13 * qwk::kBlockSize);
  WriteFileBytes(dir / "OLD.QWK", packet);
  const std::string database = ReadFileBytes(dir / "KESTRAN.TXT");
  const std::string ledger = LedgerBytes(dir / "KESTRAN.TXT.seen");
  ExpectRun(
      dir, RunKestranIn(dir.path, {"OLD"}),
      Expect(kConsoleStart + "======\n" + Summary(0, 0, 0) + PassedOver(6) + Added(0, 3) + "\n")
          .Database(database));
  EXPECT_EQ(LedgerBytes(dir / "KESTRAN.TXT.seen"), ledger);

  // The same six and one more: the new one is counted and recorded beside the old identities.
  const std::string more = qwk::BuildMessagesDat({Msg("DAN DAVIS", "4:4/5", "15:00")});
  WriteFileBytes(dir / "MORE.QWK", packet + more.substr(qwk::kBlockSize));
  ExpectRun(dir, RunKestranIn(dir.path, {"MORE"}),
            Expect(kConsoleStart + "======.\n" + Save(1, false) + Summary(1, 0, 100) +
                   PassedOver(6) + Added(1, 4) + "\n"));
  // The commit wrote the ledger as a folder, the old identities with the new one; the messages
  // without a MSGID are still known by their whole text blocks.
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT.seen/manifest").substr(0, 16), "KESTRAN SEEN v2\n");
  ExpectRun(
      dir, RunKestranIn(dir.path, {"MORE"}),
      Expect(kConsoleStart + "=======\n" + Summary(0, 0, 0) + PassedOver(7) + Added(0, 4) + "\n"));
}

// A message the directory did not count is read again by a later run with other settings.
TEST(SameMessage, WhatWasNotCountedIsReadAgainWithOtherSettings) {
  struct Case {
    const char* what;
    std::vector<qwk::Message> messages;
    std::string firstConfig;
    std::string firstOut;
    std::string secondConfig;
    std::string secondOut;
    std::string people;
  };
  qwk::Message kludged = Msg("BOB BAKER", "2:2/2", "11:00");
  kludged.text += "SEEN-BY: 5020/1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24\n" +
                  std::string("SEEN-BY: 5020/25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40\n") +
                  "\x01PATH: 5020/1\n";
  const qwk::Message ann = Msg("ANN ADAMS", "1:1/1", "10:00");
  const std::vector<Case> cases = {
      {"a twit after its TWIT line is removed",
       {ann, Msg("DAN DAVIS", "4:4/4", "13:00")},
       "TWIT=\"DAVIS, DAN\"\r\n",
       ".\n" + Save(1, true) + Summary(1, 0, 100) + " 1 twit messages were skipped.\n" +
           Added(1, 1) + "\n",
       "",
       "=.\n" + Save(1, false) + Summary(1, 0, 100) + PassedOver(1) + Added(1, 2) + "\n",
       kAnnLine + "4:4/4             Davis, Dan               01-15-94 13:00     1      \r\n"},
      {"a bad zone with a larger MAXZONE",
       {ann, Msg("ZED ZONE", "9:9/9", "14:00")},
       "MAXZONE=\"6\"\r\n",
       ".?\n" + Save(1, true) + Summary(1, 1, 50) + " 1 entries had bad zone numbers (over 6 )\n" +
           Added(1, 1) + "\n",
       "MAXZONE=\"9\"\r\n",
       "=.\n" + Save(1, false) + Summary(1, 0, 100) + PassedOver(1) + Added(1, 2) + "\n",
       kAnnLine + "9:9/9             Zone, Zed                01-15-94 14:00     1      \r\n"},
      {"an origin line out of the final block, with ADDRESSFROM=\"ORIGIN\"",
       {ann, kludged},
       "",
       ".?\n" + Save(1, true) + Summary(1, 1, 50) + Added(1, 1) + "\n",
       "ADDRESSFROM=\"ORIGIN\"\r\n",
       "=.\n" + Save(1, false) + Summary(1, 0, 100) + PassedOver(1) + Added(1, 2) + "\n",
       kAnnLine + "2:2/2             Baker, Bob               01-15-94 11:00     1      \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / "TEST.QWK", qwk::BuildMessagesDat(c.messages));
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig + c.firstConfig);
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}), Expect(kConsoleStart + c.firstOut));
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig + c.secondConfig);
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kConsoleStart + c.secondOut).Database(DatabaseHeader(false) + c.people));
    // A new ledger is a folder of commits.
    EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT.seen/manifest").substr(0, 16), "KESTRAN SEEN v2\n");
  }
}

// The real packets: the same 1,834 echomail messages with and without their kludge lines.
std::string DerivedPacket(const std::string& name) {
  const std::string path = std::string(REAL_PACKETS_DIR) + "/derived/" + name;
  return FileExists(path) ? path : std::string();
}

struct Marks {
  std::string line;  // the progress marks of the packet
  std::string out;
};

// Runs the packet in the directory and returns its marks line (the one of '.', '?' and '=' only).
Marks RunRealPacket(const TempDir& dir, const std::string& name) {
  const RunResult result = RunKestranIn(dir.path, {name});
  EXPECT_EQ(result.status, 0) << result.err;
  Marks marks{"", result.out};
  for (std::size_t start = 0; start < result.out.size();) {
    std::size_t end = result.out.find('\n', start);
    if (end == std::string::npos) end = result.out.size();
    const std::string line = result.out.substr(start, end - start);
    if (!line.empty() && line.find_first_not_of(".?=") == std::string::npos) marks.line = line;
    start = end + 1;
  }
  return marks;
}

std::size_t CountOf(const std::string& text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

const char* const kNeedsPair =
    "needs the real packets derived/chainik-plain.qwk and derived/chainik-kludges.qwk "
    "in " REAL_PACKETS_DIR;

// The hint followed: the 34 messages the default counted are passed over, the other 1,800 counted.
TEST(SameMessage, TheOriginHintFollowedCountsTheRest) {
  const std::string packet = DerivedPacket("chainik-kludges.qwk");
  if (packet.empty()) SKIP_OR_FAIL_IN_CI(kNeedsPair);
  TempDir dir;
  WriteFileBytes(dir / "K.QWK", ReadFileBytes(packet));
  WriteFileBytes(dir / "KESTRAN.CFG", "; the defaults\r\n");
  const Marks first = RunRealPacket(dir, "K");
  ASSERT_EQ(first.line.size(), 1834u);
  EXPECT_EQ(CountOf(first.line, '.'), 34u);
  WriteFileBytes(dir / "KESTRAN.CFG", "ADDRESSFROM=\"ORIGIN\"\r\n");
  const Marks second = RunRealPacket(dir, "K");
  std::string expected = first.line;
  std::replace(expected.begin(), expected.end(), '.', '=');
  std::replace(expected.begin(), expected.end(), '?', '.');
  EXPECT_EQ(second.line, expected);
  EXPECT_NE(second.out.find(Summary(1800, 0, 100) + PassedOver(34)), std::string::npos)
      << second.out;
}

// The pair in either order: none of the first packet's messages is passed over within its run, and
// at least 1,832 of the second's are.
TEST(SameMessage, TheSameEchoWithAndWithoutKludgeLinesCountsOnce) {
  const std::string plain = DerivedPacket("chainik-plain.qwk");
  const std::string kludges = DerivedPacket("chainik-kludges.qwk");
  if (plain.empty() || kludges.empty()) SKIP_OR_FAIL_IN_CI(kNeedsPair);
  for (const bool plainFirst : {true, false}) {
    SCOPED_TRACE(plainFirst ? "without the kludge lines first" : "with the kludge lines first");
    TempDir dir;
    WriteFileBytes(dir / "P.QWK", ReadFileBytes(plain));
    WriteFileBytes(dir / "K.QWK", ReadFileBytes(kludges));
    WriteFileBytes(dir / "KESTRAN.CFG", "ADDRESSFROM=\"ORIGIN\"\r\n");
    const Marks first = RunRealPacket(dir, plainFirst ? "P" : "K");
    EXPECT_EQ(first.line, std::string(1834, '.'));
    const Marks second = RunRealPacket(dir, plainFirst ? "K" : "P");
    ASSERT_EQ(second.line.size(), 1834u);
    const std::size_t passed = CountOf(second.line, '=');
    EXPECT_GE(passed, 1832u) << second.out;
    EXPECT_EQ(CountOf(second.line, '.'), 1834u - passed);
  }
}

}  // namespace
