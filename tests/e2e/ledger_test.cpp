// The ledger of counted messages, through the real binary: a message fed twice, by one packet or by
// two, is counted once; the ledger and the database are committed together.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "expect_run.h"
#include "qwk_writer.h"
#include "test_support.h"
#include "text/digest.h"

namespace {

const std::string kConfig = "UNARCHIVE=\"cp\"\r\n";

qwk::Message Msg(const std::string& from, const std::string& address, const std::string& time,
                 const std::string& to = "SYSOP") {
  return qwk::FidoMessage(from, to, address, "01-15-94", time);
}

const qwk::Message kAnn = Msg("ANN ADAMS", "1:1/1", "10:00");
const qwk::Message kBob = Msg("BOB BAKER", "2:2/2", "11:00");
const qwk::Message kCid = Msg("CID CLARK", "3:3/3", "12:00");
const qwk::Message kDan = Msg("DAN DAVIS", "4:4/4", "13:00");

qwk::Message WithMsgid(qwk::Message message, const std::string& msgid) {
  message.text = "\x01MSGID: " + msgid + "\n" + message.text;
  return message;
}

qwk::Message WithText(qwk::Message message, const std::string& text) {
  message.text = text;
  return message;
}

// The message as a mail door that keeps the kludge lines hands it out: a MSGID and a PID before the
// text, SEEN-BY and PATH lines after the origin line.
qwk::Message WithKludges(qwk::Message message) {
  message.text = "\x01MSGID: 2:5020/1 " + message.time + "\n\x01PID: GoldED+ 1.1.5\n" +
                 message.text + "SEEN-BY: 5020/1 2 3\n\x01PATH: 5020/1\n";
  return message;
}

const std::string kAnnLine =
    "1:1/1             Adams, Ann               01-15-94 10:00     1      \r\n";
const std::string kBobLine =
    "2:2/2             Baker, Bob               01-15-94 11:00     1      \r\n";
const std::string kCidLine =
    "3:3/3             Clark, Cid               01-15-94 12:00     1      \r\n";
const std::string kDanLine =
    "4:4/4             Davis, Dan               01-15-94 13:00     1      \r\n";

void WritePacket(const TempDir& dir, const std::string& name,
                 const std::vector<qwk::Message>& messages) {
  WriteFileBytes(dir / name, qwk::BuildMessagesDat(messages));
}

std::string Summary(int with, int without, int percent) {
  return "Found " + std::to_string(with) + " messages with addresses, " + std::to_string(without) +
         " messages without  ( " + std::to_string(percent) + " % success )\n";
}

std::string Added(int added, int total) {
  const std::string start = added == 0   ? "No new entries were"
                            : added == 1 ? "1 new entry was"
                                         : " " + std::to_string(added) + " new entries were";
  return start + " added to the database   (total " + std::to_string(total) + " entries)\n";
}

std::string Save(int people, bool created) {
  return kSaving + (created ? "\aFound " : "Found ") + std::to_string(people) + " people to add" +
         (created ? kNotFound : kToDatabase);
}

// The number of messages the ledger holds, from its header.
std::uint64_t LedgerCount(const std::string& ledger) {
  std::uint64_t count = 0;
  for (std::size_t i = 8; i-- > 0;) count = count << 8 | static_cast<unsigned char>(ledger[40 + i]);
  EXPECT_EQ(ledger.size(), 48 + 16 * count) << "the ledger's size";
  return count;
}

// True when the ledger names these database bytes as its own.
bool LedgerBelongsTo(const std::string& ledger, const std::string& database) {
  const Digest digest = DigestOf(database);
  return ledger.size() >= 48 && ledger[32] == '\1' &&
         ledger.compare(16, 16, reinterpret_cast<const char*>(digest.bytes), 16) == 0;
}

void ExpectLedger(const TempDir& dir, std::uint64_t messages) {
  const std::string ledger = ReadFileBytes(dir / "KESTRAN.TXT.seen");
  EXPECT_EQ(LedgerCount(ledger), messages);
  EXPECT_TRUE(LedgerBelongsTo(ledger, ReadFileBytes(dir / "KESTRAN.TXT")))
      << "the ledger names another database";
}

TEST(Ledger, TheSamePacketTwiceCountsOnce) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
  WritePacket(dir, "TEST.QWK", {kAnn, kBob, Msg("NO ADDRESS", "", "09:00")});
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kConsoleStart + "..?\n" + Save(2, true) + Summary(2, 1, 66) + Added(2, 2) + "\n")
                .Database(DatabaseHeader(true) + kAnnLine + kBobLine)
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
  ExpectLedger(dir, 2);  // the text identity of each message counted; none for the one without
  const std::string database = ReadFileBytes(dir / "KESTRAN.TXT");
  const std::string ledger = ReadFileBytes(dir / "KESTRAN.TXT.seen");

  // The message without an address was not counted, so it is read again; as the first run, the
  // second gives no hint, the messages passed over having had an address.
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kConsoleStart + "==?\n" + Summary(0, 1, 0) +
                   " 2 messages counted before were passed over.\n" + Added(0, 2) + "\n")
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), database);
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT.seen"), ledger);
}

// Each case: the packets of one run, then what the run writes and leaves.
TEST(Ledger, MessagesCountedBeforeArePassedOver) {
  struct Case {
    const char* what;
    std::vector<std::vector<qwk::Message>> packets;
    std::string out;  // after the configuration line
    std::string people;
    std::uint64_t ledger;
    bool updated = false;     // a later packet of the run saved into the database
    std::string config = "";  // more lines of the configuration
  };
  const std::string fromOrigin = "ADDRESSFROM=\"ORIGIN\"\r\n";
  qwk::Message annRenumbered = kAnn;
  annRenumbered.number = 9;
  const std::vector<Case> cases = {
      {"two packets that share messages",
       {{kAnn, kBob}, {kBob, kCid, kAnn}},
       "..\n" + Save(2, true) + Summary(2, 0, 100) + Added(2, 2) + "\n" + "=.=\n" + Save(1, false) +
           Summary(1, 0, 100) + " 2 messages counted before were passed over.\n" + Added(1, 3) +
           "\n",
       kAnnLine + kBobLine + kCidLine,
       3,
       true},
      {"a message twice in one packet",
       {{kAnn, kBob, kAnn}},
       "..=\n" + Save(2, true) + Summary(2, 0, 100) +
           " 1 message counted before was passed over.\n" + Added(2, 2) + "\n",
       kAnnLine + kBobLine,
       2},
      {"one MSGID with two texts is one message",
       {{WithMsgid(kAnn, "1:1/1 0001"), WithMsgid(Msg("ANN ADAMS", "1:1/1", "10:05"), "1:1/1 0001"),
         WithMsgid(kBob, "2:2/2 0002")}},
       ".=.\n" + Save(2, true) + Summary(2, 0, 100) +
           " 1 message counted before was passed over.\n" + Added(2, 2) + "\n",
       kAnnLine + kBobLine,
       4},  // the MSGID and the text identity of each
      {"copies that differ in the message number and status only",
       {{kAnn, annRenumbered}},
       ".=\n" + Save(1, true) + Summary(1, 0, 100) +
           " 1 message counted before was passed over.\n" + Added(1, 1) + "\n",
       kAnnLine,
       1},
      {"a twit's message is not recorded: the next packet skips it again",
       {{kAnn, kDan}, {kDan}},
       ".\n" + Save(1, true) + Summary(1, 0, 100) + " 1 twit messages were skipped.\n" +
           Added(1, 1) + "\n" + "\n" + Summary(0, 0, 0) + " 1 twit messages were skipped.\n" +
           Added(0, 1) + "\n",
       kAnnLine,
       1},
      {"a message without an address twice in one packet is searched twice",
       {{kAnn, kBob, Msg("NED NONE", "", "09:00"), Msg("NED NONE", "", "09:00")}},
       "..??\n" + Save(2, true) + Summary(2, 2, 50) + Added(2, 2) + "\n",
       kAnnLine + kBobLine,
       2},
      {"two messages with the same header fields and other texts are two",
       {{kAnn, WithText(kAnn, "Another text\n--- x\n * Origin: here (1:1/1)\n")}},
       "..\n" + Save(1, true) + Summary(2, 0, 100) + Added(1, 1) + "\n",
       "1:1/1             Adams, Ann               01-15-94 10:00     2      \r\n",
       2},
      {"the same message with its kludge lines and without them, in two packets",
       {{kAnn, kBob}, {WithKludges(kBob), WithKludges(kAnn), kCid}},
       "..\n" + Save(2, true) + Summary(2, 0, 100) + Added(2, 2) + "\n" + "==.\n" + Save(1, false) +
           Summary(1, 0, 100) + " 2 messages counted before were passed over.\n" + Added(1, 3) +
           "\n",
       kAnnLine + kBobLine + kCidLine,
       3,
       true,
       fromOrigin},
      {"the same message without its kludge lines after one with them",
       {{WithKludges(kAnn)}, {kAnn}},
       ".\n" + Save(1, true) + Summary(1, 0, 100) + Added(1, 1) + "\n" + "=\n" + Summary(0, 0, 0) +
           " 1 message counted before was passed over.\n" + Added(0, 1) + "\n",
       kAnnLine,
       2,
       false,
       fromOrigin},
      {"a kludge line cut by a byte 227 inside it",
       {{WithText(
            kAnn,
            "\x01MSGID: 1:1/1 7\n\x01REPLYTO 1:1/1 \x82\xA0\xE1\xEF \x8F\xE3\xAF\xAA\xA8\xAD\n"
            "\x01PID: GoldED+\n" +
                kAnn.text)},
        {kAnn}},
       ".\n" + Save(1, true) + Summary(1, 0, 100) + Added(1, 1) + "\n" + "=\n" + Summary(0, 0, 0) +
           " 1 message counted before was passed over.\n" + Added(0, 1) + "\n",
       kAnnLine,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig + "TWIT=\"DAVIS, DAN\"\r\n" + c.config);
    std::vector<std::string> names;
    Entries left{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"};
    for (std::size_t i = 0; i < c.packets.size(); ++i) {
      names.push_back("P" + std::to_string(i + 1));
      WritePacket(dir, names.back() + ".QWK", c.packets[i]);
      left.push_back(names.back() + ".QWK");
    }
    ExpectRun(
        dir, RunKestranIn(dir.path, names),
        Expect(kConsoleStart + c.out).Database(DatabaseHeader(!c.updated) + c.people).Left(left));
    ExpectLedger(dir, c.ledger);
  }
}

TEST(Ledger, CountAgainCountsEveryMessageAndRecordsIt) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
  WritePacket(dir, "TEST.QWK", {kAnn, kBob});
  ASSERT_EQ(RunKestranIn(dir.path, {"TEST"}).status, 0);
  WritePacket(dir, "TEST.QWK", {kAnn, kBob, kCid, kCid});
  ExpectRun(
      dir, RunKestranIn(dir.path, {"--count-again", "TEST"}),
      Expect(kConsoleStart + "....\n" + Save(3, false) + Summary(4, 0, 100) + Added(1, 3) + "\n")
          .Database(DatabaseHeader(false) +
                    "1:1/1             Adams, Ann               01-15-94 10:00     2      \r\n"
                    "2:2/2             Baker, Bob               01-15-94 11:00     2      \r\n"
                    "3:3/3             Clark, Cid               01-15-94 12:00     2      \r\n"));
  ExpectLedger(dir, 3);
  // Recorded: without the option, every message is passed over.
  const RunResult again = RunKestranIn(dir.path, {"TEST"});
  EXPECT_NE(again.out.find("====\n"), std::string::npos) << again.out;
}

// A packet that stops leaves the database and the ledger as they were; the packets after it are
// read, and the stopped one, run again once mended, counts only its own messages.
TEST(Ledger, AStoppedPacketAddsNothing) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
  qwk::Message badDate = Msg("EVE BAD", "5:5/5", "14:00");
  badDate.date = "13-14-95";
  WritePacket(dir, "ONE.QWK", {kAnn});
  WritePacket(dir, "TWO.QWK", {kBob, kAnn, badDate});
  WritePacket(dir, "THREE.QWK", {kCid});
  const RunResult result = RunKestranIn(dir.path, {"one", "two", "three"});
  ExpectRun(dir, result,
            Expect(kConsoleStart + ".\n" + Save(1, true) + Summary(1, 0, 100) + Added(1, 1) + "\n" +
                   ".=.\n" + kSaving + "Found 2 people to add" + kToDatabase +
                   "ERROR:  Bad month in date, value = 13 \n" + ".\n" + Save(1, false) +
                   Summary(1, 0, 100) + Added(1, 2) + "\n")
                .Err("kestran: bad date-time \"13-14-9514:00\" of Bad, Eve (5:5/5), in a message "
                     "of the packet\n"));
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
            DatabaseHeader(false) + kAnnLine + kCidLine);
  ExpectLedger(dir, 2);

  WritePacket(dir, "TWO.QWK", {kBob, kAnn});
  ExpectRun(dir, RunKestranIn(dir.path, {"two"}),
            Expect(kConsoleStart + ".=\n" + Save(1, false) + Summary(1, 0, 100) +
                   " 1 message counted before was passed over.\n" + Added(1, 3) + "\n")
                .Database(DatabaseHeader(false) + kAnnLine + kBobLine + kCidLine));
  ExpectLedger(dir, 3);
}

TEST(Ledger, ADatabaseAndItsLedgerApart) {
  // A ledger whose database was deleted: the new database starts afresh, without a word.
  {
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
    WritePacket(dir, "TEST.QWK", {kAnn});
    ASSERT_EQ(RunKestranIn(dir.path, {"TEST"}).status, 0);
    ASSERT_EQ(std::remove((dir / "KESTRAN.TXT").c_str()), 0);
    ExpectRun(
        dir, RunKestranIn(dir.path, {"TEST"}),
        Expect(kConsoleStart + ".\n" + Save(1, true) + Summary(1, 0, 100) + Added(1, 1) + "\n")
            .Database(DatabaseHeader(true) + kAnnLine));
    ExpectLedger(dir, 1);
  }
  // A database without a ledger: one warning, and the ledger starts empty.
  {
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
    WriteFileBytes(dir / "KESTRAN.TXT", kOldHeader + kAnnLine);
    WritePacket(dir, "TEST.QWK", {kAnn, kBob});
    ExpectRun(
        dir, RunKestranIn(dir.path, {"TEST"}),
        Expect(kConsoleStart + "..\n" + Save(2, false) + Summary(2, 0, 100) + Added(1, 2) + "\n")
            .Err("kestran: warning: no ledger KESTRAN.TXT.seen beside KESTRAN.TXT: it starts "
                 "empty, and every message of this packet is counted\n",
                 0)
            .Database(DatabaseHeader(false) +
                      "1:1/1             Adams, Ann               01-15-94 10:00     2      "
                      "\r\n" +
                      kBobLine));
    ExpectLedger(dir, 2);
  }
  // A damaged ledger is no ledger.
  {
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
    WriteFileBytes(dir / "KESTRAN.TXT", kOldHeader + kAnnLine);
    WriteFileBytes(dir / "KESTRAN.TXT.seen", EmptyLedgerFor(kOldHeader + kAnnLine) + "cut");
    WritePacket(dir, "TEST.QWK", {kBob});
    const RunResult result = RunKestranIn(dir.path, {"TEST"});
    ExpectRun(
        dir, result,
        Expect(kConsoleStart + ".\n" + Save(1, false) + Summary(1, 0, 100) + Added(1, 2) + "\n")
            .Err("kestran: warning: the ledger KESTRAN.TXT.seen is damaged: it starts "
                 "empty, and every message of this packet is counted\n",
                 0));
    ExpectLedger(dir, 1);
  }
  // A ledger that is no regular file could not be replaced at the commit: the packet stops before
  // it is read, and what lies there is kept.
  {
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
    WriteFileBytes(dir / "KESTRAN.TXT", kOldHeader + kAnnLine);
    ASSERT_EQ(mkdir((dir / "KESTRAN.TXT.seen").c_str(), 0755), 0);
    WriteFileBytes(dir / "KESTRAN.TXT.seen/inside", "keep me");
    WritePacket(dir, "TEST.QWK", {kBob});
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kConsoleStart)
                  .Err("kestran: Path/File access error: KESTRAN.TXT.seen (the ledger is no "
                       "regular file)\n")
                  .Database(kOldHeader + kAnnLine)
                  .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "MESSAGES.DAT"}));
    EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT.seen/inside"), "keep me");
  }
  // A database changed by hand keeps its ledger, with a warning.
  {
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
    WritePacket(dir, "TEST.QWK", {kAnn});
    ASSERT_EQ(RunKestranIn(dir.path, {"TEST"}).status, 0);
    WriteFileBytes(dir / "KESTRAN.TXT", kOldHeader + kAnnLine + kBobLine);
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kConsoleStart + "=\n" + Summary(0, 0, 0) +
                     " 1 message counted before was passed over.\n" + Added(0, 2) + "\n")
                  .Err("kestran: warning: KESTRAN.TXT was changed after its ledger "
                       "KESTRAN.TXT.seen was written: the ledger is kept as it is\n",
                       0));
  }
}

// A run killed inside its commit leaves a pending ledger beside the database: the next run
// installs it when the database it names is there, and removes it when the database was not
// replaced.
TEST(Ledger, AKilledCommitIsFinishedOrUndoneByTheNextRun) {
  const std::string oldDatabase = kOldHeader + kAnnLine;
  TempDir done;  // a whole run of the packet, to take its database and ledger from
  WriteFileBytes(done / "KESTRAN.CFG", kConfig);
  WriteOldDatabase(done / "KESTRAN.TXT", oldDatabase);
  WritePacket(done, "TEST.QWK", {kBob, kCid});
  ASSERT_EQ(RunKestranIn(done.path, {"TEST"}).status, 0);
  const std::string newDatabase = ReadFileBytes(done / "KESTRAN.TXT");
  const std::string newLedger = ReadFileBytes(done / "KESTRAN.TXT.seen");

  for (const bool databaseReplaced : {true, false}) {
    SCOPED_TRACE(databaseReplaced ? "killed after the database was replaced"
                                  : "killed before the database was replaced");
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
    WritePacket(dir, "TEST.QWK", {kBob, kCid});
    WriteFileBytes(dir / "KESTRAN.TXT", databaseReplaced ? newDatabase : oldDatabase);
    WriteFileBytes(dir / "KESTRAN.TXT.seen", EmptyLedgerFor(oldDatabase));
    WriteFileBytes(dir / "KESTRAN.TXT.seen.pending", newLedger);
    const RunResult result = RunKestranIn(dir.path, {"TEST"});
    if (databaseReplaced) {
      ExpectRun(dir, result,
                Expect(kConsoleStart + "==\n" + Summary(0, 0, 0) +
                       " 2 messages counted before were passed over.\n" + Added(0, 3) + "\n"));
      EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), newDatabase);
      EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT.seen"), newLedger);
    } else {
      ExpectRun(dir, result,
                Expect(kConsoleStart + "..\n" + Save(2, false) + Summary(2, 0, 100) + Added(2, 3) +
                       "\n"));
      ExpectLedger(dir, 2);
    }
    EXPECT_EQ(DirectoryEntries(dir.path),
              (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "TEST.QWK"}));
  }
}

}  // namespace
