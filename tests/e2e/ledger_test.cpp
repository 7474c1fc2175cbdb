// The ledger of counted messages, through the real binary: a message fed twice, by one packet or by
// two, is counted once; the ledger and the database are committed together.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "expect_run.h"
#include "ledger/ledger_manifest.h"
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

// The ledger's manifest, which names its runs and the database each commit left.
LedgerManifest ManifestOf(const TempDir& dir) {
  LedgerManifest manifest;
  EXPECT_TRUE(ReadManifest(ReadFileBytes(dir / "KESTRAN.TXT.seen/manifest"), manifest))
      << "the manifest is damaged";
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT.seen/manifest"),
            ReadFileBytes(dir / "KESTRAN.TXT.seen/manifest.copy"));
  return manifest;
}

// Every file of the ledger's folder, names and bytes, for telling whether a run changed it.
std::string LedgerFiles(const TempDir& dir) {
  std::string files;
  for (const std::string& name : DirectoryEntries(dir / "KESTRAN.TXT.seen")) {
    files += name + "\n" + ReadFileBytes(dir / ("KESTRAN.TXT.seen/" + name));
  }
  return files;
}

// The ledger holds that many identities, and its latest commit names the database as it is.
void ExpectLedger(const TempDir& dir, std::uint64_t messages) {
  const LedgerManifest manifest = ManifestOf(dir);
  std::uint64_t identities = 0;
  for (const ManifestRun& run : manifest.runs) identities += run.count;
  EXPECT_EQ(identities, messages);
  ASSERT_FALSE(manifest.commits.empty());
  const Digest digest = DigestOf(ReadFileBytes(dir / "KESTRAN.TXT"));
  EXPECT_TRUE(manifest.commits.back().database.there &&
              manifest.commits.back().database.digest == digest)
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
  const std::string ledger = LedgerFiles(dir);

  // The message without an address was not counted, so it is read again; as the first run, the
  // second gives no hint, the messages passed over having had an address.
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kConsoleStart + "==?\n" + Summary(0, 1, 0) +
                   " 2 messages counted before were passed over.\n" + Added(0, 2) + "\n")
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), database);
  EXPECT_EQ(LedgerFiles(dir), ledger);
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
            .Err("kestran: warning: KESTRAN.TXT.seen is damaged: set aside as "
                 "KESTRAN.TXT.seen.damaged; it starts empty, and every message of this packet is "
                 "counted\n",
                 0));
    ExpectLedger(dir, 1);
    EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT.seen.damaged"),
              EmptyLedgerFor(kOldHeader + kAnnLine) + "cut");
  }
  // A folder that holds no ledger is set aside whole, and what lies in it is kept.
  {
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
    WriteFileBytes(dir / "KESTRAN.TXT", kOldHeader + kAnnLine);
    ASSERT_EQ(mkdir((dir / "KESTRAN.TXT.seen").c_str(), 0755), 0);
    WriteFileBytes(dir / "KESTRAN.TXT.seen/inside", "keep me");
    WritePacket(dir, "TEST.QWK", {kBob});
    ExpectRun(
        dir, RunKestranIn(dir.path, {"TEST"}),
        Expect(kConsoleStart + ".\n" + Save(1, false) + Summary(1, 0, 100) + Added(1, 2) + "\n")
            .Err("kestran: warning: KESTRAN.TXT.seen is no ledger: set aside as "
                 "KESTRAN.TXT.seen.damaged; it starts empty, and every message of this "
                 "packet is counted\n",
                 0)
            .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "KESTRAN.TXT.seen.damaged"}));
    EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT.seen.damaged/inside"), "keep me");
    ExpectLedger(dir, 1);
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

// A ledger written by the program before the ledger became a folder: the database and ledger
// after PACKET1, and after PACKET2 (eight new messages, then PACKET1's twelve again).
std::string FirstLayout(const std::string& name) {
  return ReadFileBytes(std::string(KESTRAN_SOURCE_DIR) + "/tests/fixtures/first-layout/" + name);
}

void StartFromFirstLayout(const TempDir& dir, const std::string& database,
                          const std::string& ledger) {
  WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
  WriteFileBytes(dir / "PACKET1.QWK", FirstLayout("PACKET1.QWK"));
  WriteFileBytes(dir / "PACKET2.QWK", FirstLayout("PACKET2.QWK"));
  WriteFileBytes(dir / "KESTRAN.TXT", FirstLayout(database));
  WriteFileBytes(dir / "KESTRAN.TXT.seen", FirstLayout(ledger));
}

std::string PersonLines(const std::string& database) {
  return database.substr(database.find("\r\n"));
}

// The first layout is read in place: every message it holds is passed over, a run that commits
// nothing leaves it as it is, and the next commit writes it as a folder that still holds them.
TEST(Ledger, ALedgerOfTheFirstLayoutKeepsWorking) {
  TempDir dir;
  StartFromFirstLayout(dir, "before.TXT", "before.seen");
  const RunResult again = RunKestranIn(dir.path, {"PACKET1"});
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.out, kConsoleStart + "============\n" + Summary(0, 0, 0) +
                           " 12 messages counted before were passed over.\n" + Added(0, 12) + "\n");
  EXPECT_EQ(LedgerBytes(dir / "KESTRAN.TXT.seen"), FirstLayout("before.seen"));

  const RunResult next = RunKestranIn(dir.path, {"PACKET2"});
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(next.out, kConsoleStart + "........============\n" + Save(8, false) +
                          Summary(8, 0, 100) + " 12 messages counted before were passed over.\n" +
                          Added(8, 20) + "\n");
  EXPECT_EQ(PersonLines(ReadFileBytes(dir / "KESTRAN.TXT")), PersonLines(FirstLayout("after.TXT")));
  ExpectLedger(dir, 20);
  EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen",
                                                 "PACKET1.QWK", "PACKET2.QWK"}));
  for (const char* packet : {"PACKET1", "PACKET2"}) {
    const RunResult last = RunKestranIn(dir.path, {packet});
    EXPECT_EQ(last.err, "");
    EXPECT_NE(last.out.find("messages counted before were passed over"), std::string::npos);
    EXPECT_EQ(last.out.find("Saving"), std::string::npos) << last.out;
  }
}

// A run of the first layout killed inside its commit left a pending ledger beside the database:
// the next run installs it when the database it names is there, and removes it when the
// database was not replaced.
TEST(Ledger, AKilledCommitOfTheFirstLayoutIsFinishedOrUndone) {
  for (const bool databaseReplaced : {true, false}) {
    SCOPED_TRACE(databaseReplaced ? "killed after the database was replaced"
                                  : "killed before the database was replaced");
    TempDir dir;
    StartFromFirstLayout(dir, databaseReplaced ? "after.TXT" : "before.TXT", "before.seen");
    WriteFileBytes(dir / "KESTRAN.TXT.seen.pending", FirstLayout("after.seen"));
    const RunResult result = RunKestranIn(dir.path, {"PACKET2"});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    if (databaseReplaced) {
      EXPECT_EQ(result.out, kConsoleStart + "====================\n" + Summary(0, 0, 0) +
                                " 20 messages counted before were passed over.\n" + Added(0, 20) +
                                "\n");
      EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), FirstLayout("after.TXT"));
      EXPECT_EQ(LedgerBytes(dir / "KESTRAN.TXT.seen"), FirstLayout("after.seen"));
    } else {
      EXPECT_EQ(PersonLines(ReadFileBytes(dir / "KESTRAN.TXT")),
                PersonLines(FirstLayout("after.TXT")));
      ExpectLedger(dir, 20);
    }
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen",
                                                   "PACKET1.QWK", "PACKET2.QWK"}));
  }
}

}  // namespace

namespace {

// Five packets read one after another, a copy of the database taken after each. Each copy, put
// back in the database's place beside the ledger of all five, and the five packets read again:
// the ledger goes back to the copy's commit, so the packets after it count once more and the
// database is the one of the five read once.
TEST(Ledger, ADatabaseRestoredFromACopyCountsWhatItLacks) {
  std::vector<std::vector<qwk::Message>> packets;
  for (int packet = 0; packet < 5; ++packet) {
    std::vector<qwk::Message> messages;
    for (int i = 0; i < 3; ++i) {
      const std::string hour = std::to_string(10 + packet);
      messages.push_back(Msg("SENDER " + std::string(1, static_cast<char>('A' + i)),
                             "1:" + std::to_string(100 + i) + "/1",
                             hour + ":0" + std::to_string(i)));
    }
    if (packet > 0) messages.push_back(packets[0][0]);  // a message of the first packet again
    packets.push_back(messages);
  }
  TempDir first;
  WriteFileBytes(first / "KESTRAN.CFG", kConfig);
  std::vector<std::string> names;
  std::vector<std::string> copies;
  for (std::size_t packet = 0; packet < packets.size(); ++packet) {
    names.push_back("P" + std::to_string(packet + 1));
    WritePacket(first, names.back() + ".QWK", packets[packet]);
    ASSERT_EQ(RunKestranIn(first.path, {names.back()}).status, 0);
    copies.push_back(ReadFileBytes(first / "KESTRAN.TXT"));
  }
  const std::string once = PersonLines(copies.back());
  ASSERT_NE(once.find("1:100/1           A, Sender                01-15-94 14:00     5"),
            std::string::npos)
      << once;

  for (std::size_t copy = 0; copy < copies.size(); ++copy) {
    SCOPED_TRACE("the copy after packet " + std::to_string(copy + 1));
    TempDir dir;
    ASSERT_EQ(RunShellIn(dir.path, "cp -a '" + first.path + "'/. ."), 0);
    WriteFileBytes(dir / "KESTRAN.TXT", copies[copy]);
    const RunResult again = RunKestranIn(dir.path, names);
    EXPECT_EQ(again.status, 0);
    const std::string went = copy + 1 == copies.size()
                                 ? ""
                                 : "kestran: KESTRAN.TXT is the database of commit " +
                                       std::to_string(copy + 1) +
                                       " of its ledger, not of the latest, 5: the ledger went "
                                       "back to commit " +
                                       std::to_string(copy + 1) +
                                       ", and what the commits after it counted is counted "
                                       "again\n";
    EXPECT_EQ(again.err, went);
    EXPECT_EQ(PersonLines(ReadFileBytes(dir / "KESTRAN.TXT")), once);
    const RunResult third = RunKestranIn(dir.path, names);
    EXPECT_EQ(third.err, "");
    EXPECT_EQ(third.out.find("Saving"), std::string::npos) << third.out;
  }
}

}  // namespace

namespace {

void FlipByte(const std::string& path, std::size_t at) {
  std::string bytes = ReadFileBytes(path);
  bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
  WriteFileBytes(path, bytes);
}

// Each part of the ledger damaged in turn (ONE.QWK recorded Ann and Bob as run-1, TWO.QWK Cid as
// run-2): the run names it in one warning, sets it aside and keeps the rest; the run after it
// warns of nothing and passes every message over.
TEST(Ledger, ADamagedPartIsSetAsideAndTheRestKept) {
  struct Case {
    const char* what;
    std::function<void(const std::string& ledger)> damage;
    std::string err;
    int passedOver;  // of the three messages
  };
  const std::string seen = "kestran: warning: KESTRAN.TXT.seen";
  const std::vector<Case> cases = {
      {"a bit of the manifest", [](const std::string& l) { FlipByte(l + "/manifest", 30); },
       seen + "/manifest is damaged: set aside as KESTRAN.TXT.seen/manifest.damaged; the ledger "
              "is read from the rest\n",
       3},
      {"the manifest cut short",
       [](const std::string& l) {
         WriteFileBytes(l + "/manifest", ReadFileBytes(l + "/manifest").substr(0, 40));
       },
       seen + "/manifest is damaged: set aside as KESTRAN.TXT.seen/manifest.damaged; the ledger "
              "is read from the rest\n",
       3},
      {"the manifest's copy a FIFO",
       [](const std::string& l) {
         std::remove((l + "/manifest.copy").c_str());
         ASSERT_EQ(mkfifo((l + "/manifest.copy").c_str(), 0644), 0);
       },
       seen + "/manifest.copy is damaged: set aside as KESTRAN.TXT.seen/manifest.copy.damaged; "
              "the ledger is read from the rest\n",
       3},
      {"both manifests gone",
       [](const std::string& l) {
         std::remove((l + "/manifest").c_str());
         std::remove((l + "/manifest.copy").c_str());
       },
       seen + " has no manifest: its runs are read as they are\n", 3},
      {"a bit of the filter", [](const std::string& l) { FlipByte(l + "/filter", 100); },
       seen + "/filter is damaged: it is made again from the runs\n", 3},
      {"the filter a folder",
       [](const std::string& l) {
         std::remove((l + "/filter").c_str());
         ASSERT_EQ(mkdir((l + "/filter").c_str(), 0755), 0);
       },
       seen + "/filter is no file of the ledger: set aside as KESTRAN.TXT.seen/filter.damaged; it "
              "is made again from the runs\n",
       3},
      {"a bit of a run's block", [](const std::string& l) { FlipByte(l + "/run-1", 70); },
       seen + "/run-1 is damaged: set aside at the end of the packet; the messages of its "
              "damaged part are counted again\n",
       1},
      {"a run cut short",
       [](const std::string& l) {
         WriteFileBytes(l + "/run-2", ReadFileBytes(l + "/run-2").substr(0, 100));
       },
       seen + "/run-2 is damaged: set aside as KESTRAN.TXT.seen/run-2.damaged; the messages it "
              "held are counted again\n",
       2},
      {"a run planted in another's place",
       [](const std::string& l) { WriteFileBytes(l + "/run-1", ReadFileBytes(l + "/run-2")); },
       seen + "/run-1 is damaged: set aside as KESTRAN.TXT.seen/run-1.damaged; the messages it "
              "held are counted again\n",
       1},
      {"a run a link to itself",
       [](const std::string& l) {
         std::remove((l + "/run-2").c_str());
         ASSERT_EQ(symlink("run-2", (l + "/run-2").c_str()), 0);
       },
       seen + "/run-2 is damaged: set aside as KESTRAN.TXT.seen/run-2.damaged; the messages it "
              "held are counted again\n",
       2},
      {"a run missing", [](const std::string& l) { std::remove((l + "/run-2").c_str()); },
       seen + "/run-2 is missing: the 1 identities it held are counted again\n", 2},
      {"the ledger a FIFO",
       [](const std::string& l) {
         ASSERT_EQ(RunShellIn("", "rm -r '" + l + "'"), 0);
         ASSERT_EQ(mkfifo(l.c_str(), 0644), 0);
       },
       seen + " is no file or folder of a ledger: set aside as KESTRAN.TXT.seen.damaged; it starts "
              "empty, and every message of this packet is counted\n",
       0},
      {"a pending ledger planted beside the folder",
       [](const std::string& l) { WriteFileBytes(l + ".pending", EmptyLedgerFor("")); },
       seen + ".pending is left from before the ledger became a folder: set aside as "
              "KESTRAN.TXT.seen.pending.damaged; it is not read\n",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
    WritePacket(dir, "ONE.QWK", {kAnn, kBob});
    WritePacket(dir, "TWO.QWK", {kCid});
    ASSERT_EQ(RunKestranIn(dir.path, {"ONE"}).status, 0);
    ASSERT_EQ(RunKestranIn(dir.path, {"TWO"}).status, 0);
    c.damage(dir / "KESTRAN.TXT.seen");
    const RunResult damaged = RunKestranIn(dir.path, {"ONE", "TWO"});
    EXPECT_EQ(damaged.err, c.err);
    EXPECT_EQ(damaged.status, 0);
    EXPECT_EQ(std::count(damaged.out.begin(), damaged.out.end(), '='), c.passedOver) << damaged.out;
    const RunResult after = RunKestranIn(dir.path, {"ONE", "TWO"});
    EXPECT_EQ(after.err, "");
    EXPECT_EQ(std::count(after.out.begin(), after.out.end(), '='), 3) << after.out;
    EXPECT_EQ(after.out.find("Saving"), std::string::npos) << after.out;
  }
}

}  // namespace

namespace {

// The names a first commit and a change of layout write under, held by something else: set aside
// with a warning, and the commit goes on.
TEST(Ledger, ANamePlantedWhereACommitWritesIsSetAside) {
  for (const bool firstLayout : {false, true}) {
    SCOPED_TRACE(firstLayout ? "the first layout's file steps aside" : "a first commit");
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
    WritePacket(dir, "TEST.QWK", {kAnn});
    const std::string planted = firstLayout ? "KESTRAN.TXT.seen.v1" : "KESTRAN.TXT.seen.new";
    if (firstLayout) {
      WriteOldDatabase(dir / "KESTRAN.TXT", kOldHeader);
      ASSERT_EQ(mkdir((dir / planted).c_str(), 0755), 0);
    } else {
      ASSERT_EQ(mkfifo((dir / planted).c_str(), 0644), 0);
    }
    const RunResult result = RunKestranIn(dir.path, {"TEST"});
    EXPECT_EQ(result.err, "kestran: warning: " + planted +
                              " is no part of the ledger: set aside as " + planted +
                              ".damaged; it is not read\n");
    EXPECT_EQ(result.status, 0);
    ExpectLedger(dir, 1);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen",
                                                   planted + ".damaged", "TEST.QWK"}));
  }
}

}  // namespace
