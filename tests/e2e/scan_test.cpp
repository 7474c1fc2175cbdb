// End-to-end tests of the packet scan: the real kestran binary reads a MESSAGES.DAT laid out block
// by block, and its whole console output, exit status, standard error and database are compared
// with the expected bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qwk_writer.h"
#include "scan_fixtures.h"
#include "test_support.h"

namespace {

using namespace scan_e2e;

// ---------------------------------------------------------------------------------------------
// Packets without messages

TEST(ScanRun, PacketWithoutMessagesWritesOneLineBreakAndNoDatabase) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases{
      {"empty file", ""},
      {"packet header only", qwk::PacketHeaderBlock()},
      {"file ending inside the packet header", qwk::PacketHeaderBlock().substr(0, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const RunResult result = RunScan(dir, c.bytes);
    EXPECT_EQ(result.out,
              kRunStart +
                  "\n"
                  "Found 0 messages with addresses, 0 messages without  ( 0 % success )\n"
                  "No new entries were added to the database   (total 0 entries)\n" +
                  kRunEnd);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(EntriesBesideThePacket(dir.path), kConfigOnly);  // MESSAGES.DAT deleted, no database
  }
}

// A message file that the unarchiver did not make is never scanned, and never made empty: the
// run stops before the scan.
TEST(ScanRun, MissingMessageFileStopsTheRunBeforeTheScan) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"true\"\r\n");
  WriteFileBytes(dir / "TEST.QWK", "");
  const RunResult result = RunKestranIn(dir.path, {"TEST"});
  EXPECT_EQ(result.out, kRunStart);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kestran: File not found: MESSAGES.DAT (true did not extract it from TEST.QWK: exit "
            "status 0)\n");
  EXPECT_EQ(EntriesBesideThePacket(dir.path), kConfigOnly);
}

// ---------------------------------------------------------------------------------------------
// Walking the blocks

TEST(ScanRun, WholeBlockFileEndsWithoutMarkForTheHeaderReadPastTheEnd) {
  TempDir dir;
  qwk::Message zulu = Dated(Sent("ZED ZULU", "2:250/9.12", "ALL"), "03-14-95", "21:07");
  qwk::Message adams = Sent("ann   adams", "1:234/567", "SYSOP");
  const std::string dat = qwk::BuildMessagesDat({zulu, adams});
  ASSERT_EQ(dat.size() % qwk::kBlockSize, 0U);

  const RunResult result = RunScan(dir, dat);
  EXPECT_EQ(result.out,
            kRunStart + "..\n" + kSaving + "\aFound 2 people to add" + kNotFound +
                "Found 2 messages with addresses, 0 messages without  ( 100 % success )\n"
                " 2 new entries were added to the database   (total 2 entries)\n" +
                kRunEnd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(EntriesBesideThePacket(dir.path), kConfigAndDatabase);
  // Without YOURNAME the user's one name is ALL.
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
            DatabaseHeader(true) + PersonLines({
                                       "1:234/567       "
                                       "  "
                                       "Adams, Ann               "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "2:250/9.12      "
                                       "* "
                                       "Zulu, Zed                "
                                       "03-14-95 21:07"
                                       "     1"
                                       "     1",
                                   }));
}

TEST(ScanRun, OneBlockMessageIsSearchedInItsOwnHeaderBlock) {
  TempDir dir;
  qwk::Message subject;  // no text: block count 1
  subject.from = "JOHN PUBLIC";
  subject.subject = "Node 1:2/3 is up";
  qwk::Message from;
  from.from = "JANE 5:6/7 DOE";
  from.to = "SYSOP";
  qwk::Message none;
  none.from = "NO ADDRESS";
  const std::string dat = qwk::BuildMessagesDat({subject, from, none});
  ASSERT_EQ(dat.size(), 4 * qwk::kBlockSize);

  const RunResult result = RunScan(dir, dat);
  EXPECT_EQ(result.out,
            kRunStart + "..?\n" + kSaving + "\aFound 2 people to add" + kNotFound +
                "Found 2 messages with addresses, 1 messages without  ( 66 % success )\n"
                " 2 new entries were added to the database   (total 2 entries)\n" +
                kRunEnd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
            DatabaseHeader(true) + PersonLines({
                                       "5:6/7           "
                                       "  "
                                       "Doe, Jane 5:6/7          "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "1:2/3           "
                                       "* "
                                       "Public, John             "
                                       "01-15-94 12:30"
                                       "     1"
                                       "     1",
                                   }));
}

TEST(ScanRun, ZeroAndNegativeBlockCountsSkipTheMessageAndTakeTheNextBlockAsHeader) {
  TempDir dir;
  // Count 0 with a text block: the text block is taken as the next header; its count field is
  // blank, so it is skipped as well.
  qwk::Message zero = Sent("SKIP ZERO", "1:1/10");
  zero.subject = "Node 1:1/1 here";
  zero.blockCountField = "0";
  qwk::Message negative;
  negative.from = "SKIP NEGATIVE";
  negative.subject = "Node 1:1/2 here";
  negative.blockCountField = "-3";
  qwk::Message hugeNegative;
  hugeNegative.from = "SKIP HUGE";
  hugeNegative.subject = "Node 1:1/3 here";
  hugeNegative.blockCountField = "-1E300";
  qwk::Message blank;
  blank.from = "SKIP BLANK";
  blank.subject = "Node 1:1/4 here";
  blank.blockCountField = "      ";
  const qwk::Message adams = Sent("ANN ADAMS", "1:3/4");
  const std::string dat = qwk::BuildMessagesDat({zero, negative, hugeNegative, blank, adams});

  const RunResult result = RunScan(dir, dat);
  EXPECT_EQ(result.out,
            kRunStart + ".\n" + kSaving + "\aFound 1 people to add" + kNotFound +
                "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
                "1 new entry was added to the database   (total 1 entries)\n" +
                kRunEnd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
            DatabaseHeader(true) + PersonLines({
                                       "1:3/4           "
                                       "  "
                                       "Adams, Ann               "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                   }));
}

TEST(ScanRun, BlockCountPastTheEndGivesANoAddressMarkAndEndsTheScan) {
  struct Case {
    std::string countField;
    std::vector<std::string> extraConfig;
    std::string expected;
  };
  const std::string adamsSaved = kSaving + "\aFound 1 people to add" + kNotFound;
  const std::vector<Case> cases{
      {"999999",
       {},
       kRunStart + ".?\n" + adamsSaved +
           "Found 1 messages with addresses, 1 messages without  ( 50 % success )\n"
           "1 new entry was added to the database   (total 1 entries)\n" +
           kRunEnd},
      {"9E18",
       {},
       kRunStart + ".?\n" + adamsSaved +
           "Found 1 messages with addresses, 1 messages without  ( 50 % success )\n"
           "1 new entry was added to the database   (total 1 entries)\n" +
           kRunEnd},
      {"1E300",
       {},
       kRunStart + ".?\n" + adamsSaved +
           "Found 1 messages with addresses, 1 messages without  ( 50 % success )\n"
           "1 new entry was added to the database   (total 1 entries)\n" +
           kRunEnd},
      // A twit with such a count is skipped without a mark; the scan still ends after it.
      {"999999",
       {"TWIT=\"COUNT, BIG\""},
       kRunStart + ".\n" + adamsSaved +
           "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
           " 1 twit messages were skipped.\n"
           "1 new entry was added to the database   (total 1 entries)\n" +
           kRunEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("block count " + c.countField);
    TempDir dir;
    qwk::Message big = Sent("BIG COUNT", "1:9/8");
    big.subject = "Node 1:9/9 here";
    big.blockCountField = c.countField;
    const std::string dat =
        qwk::BuildMessagesDat({Sent("ANN ADAMS", "1:3/4"), big, Sent("CARL CLARK", "1:5/6")});

    const RunResult result = RunScan(dir, dat, c.extraConfig);
    EXPECT_EQ(result.out, c.expected);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(EntriesBesideThePacket(dir.path), kConfigAndDatabase);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
              DatabaseHeader(true) + PersonLines({
                                         "1:3/4           "
                                         "  "
                                         "Adams, Ann               "
                                         "01-15-94 12:30"
                                         "     1"
                                         "      ",
                                     }));
  }
}

TEST(ScanRun, FileEndingInsideABlockIsFilledOutWithNul) {
  const qwk::Message adams = Sent("ANN ADAMS", "1:3/4");
  qwk::Message clark;
  clark.from = "CARL CLARK";
  clark.to = "SYSOP";
  clark.text = "Hi.\n\n--- GoldED+\n * Origin: Cut BBS (1:5/6)\n";
  const std::string full = qwk::BuildMessagesDat({adams, clark});
  // Packet header, Adams' header and text block, then Clark's header and text block.
  const std::size_t clarkHeader = 3 * qwk::kBlockSize;
  const std::size_t clarkText = 4 * qwk::kBlockSize;
  const std::size_t address = full.find("1:5/6");
  ASSERT_EQ(full.size(), 5 * qwk::kBlockSize);
  ASSERT_EQ(address, clarkText + 37);

  const std::string bothSaved =
      ".."
      "\n" +
      kSaving + "\aFound 2 people to add" + kNotFound +
      "Found 2 messages with addresses, 0 messages without  ( 100 % success )\n"
      " 2 new entries were added to the database   (total 2 entries)\n";
  const std::string adamsLine =
      "1:3/4           "
      "  "
      "Adams, Ann               "
      "01-15-94 12:30"
      "     1"
      "      ";
  const std::string clarkLine =
      "1:5/6           "
      "  "
      "Clark, Carl              "
      "01-15-94 12:30"
      "     1"
      "      ";
  struct Case {
    const char* what;
    std::size_t keep;  // bytes of the file that are kept
    std::string console;
    std::vector<std::string> people;
  };
  const std::vector<Case> cases{
      {"cut after the origin line", address + 7, bothSaved, {adamsLine, clarkLine}},
      // The NUL filling the block ends the node number like any other non-digit.
      {"cut right after the node number", address + 5, bothSaved, {adamsLine, clarkLine}},
      {"cut inside the net number",
       address + 3,
       ".?\n" + kSaving + "\aFound 1 people to add" + kNotFound +
           "Found 1 messages with addresses, 1 messages without  ( 50 % success )\n"
           "1 new entry was added to the database   (total 1 entries)\n",
       {adamsLine}},
      // Clark's header is cut before its block count: a count of 0, skipped without a mark.
      {"cut inside a message header",
       clarkHeader + 60,
       ".\n" + kSaving + "\aFound 1 people to add" + kNotFound +
           "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
           "1 new entry was added to the database   (total 1 entries)\n",
       {adamsLine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const RunResult result = RunScan(dir, full.substr(0, c.keep));
    EXPECT_EQ(result.out, kRunStart + c.console + kRunEnd);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
              DatabaseHeader(true) + PersonLines(c.people));
  }
}

// ---------------------------------------------------------------------------------------------
// Where the address is looked for

TEST(ScanRun, OnlyTheFinalBlockOfAMessageIsSearched) {
  // 82 letters put the "/" of the origin's address at the first byte of the final block.
  const std::string cutOrigin =
      qwk::FidoText(qwk::FitLeft("Just a note about nothing", 82), "Some BBS", "1:234/567");
  ASSERT_EQ(cutOrigin.substr(qwk::kBlockSize, 5), "/567)");
  const std::string wholeOrigin = qwk::FidoText(std::string(150, 'x'), "Some BBS", "1:234/567");
  ASSERT_GT(wholeOrigin.find(" * Origin"), qwk::kBlockSize);
  ASSERT_LE(wholeOrigin.size(), 2 * qwk::kBlockSize);
  const std::string originThenSignature =
      qwk::FidoText("Hi.", "Some BBS", "1:234/567") + std::string(200, 'z') + "\n";
  ASSERT_LT(originThenSignature.find(')'), qwk::kBlockSize);

  struct Case {
    const char* what;
    std::string text;
    const char* address;  // nullptr: none found
  };
  const std::vector<Case> cases{
      {"origin line wholly in the final block", wholeOrigin, "1:234/567"},
      {"origin line cut by the block boundary", cutOrigin, nullptr},
      {"origin line in the block before the final one", originThenSignature, nullptr},
      {"address ending the final block", qwk::FitLeft("Node", 123) + "1:2/3", nullptr},
      {"address and a blank ending the final block", qwk::FitLeft("Node", 122) + "1:2/3 ", "1:2/3"},
      {"first address of the final block, not the origin's",
       qwk::FidoText("See 1:1/1 for files.", "Some BBS", "2:2/2"), "1:1/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    qwk::Message message;
    message.from = "ANN ADAMS";
    message.to = "SYSOP";
    message.text = c.text;
    const RunResult result = RunScan(dir, qwk::BuildMessagesDat({message}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    if (c.address == nullptr) {
      EXPECT_EQ(result.out,
                kRunStart + "?\n" +
                    "Found 0 messages with addresses, 1 messages without  ( 0 % success )\n" +
                    kNothingAdded + kRunEnd);
      EXPECT_EQ(EntriesBesideThePacket(dir.path), kConfigOnly);
    } else {
      EXPECT_EQ(result.out,
                kRunStart + ".\n" + kSaving + "\aFound 1 people to add" + kNotFound +
                    "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
                    "1 new entry was added to the database   (total 1 entries)\n" +
                    kRunEnd);
      EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
                DatabaseHeader(true) +
                    PersonLines({qwk::FitLeft(c.address, 16) + "  "
                                                               "Adams, Ann               "
                                                               "01-15-94 12:30"
                                                               "     1"
                                                               "      "}));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// People

TEST(ScanRun, RepeatedSendersAreMergedWithTheirCountsAndNewestDate) {
  TempDir dir;
  const std::vector<qwk::Message> messages{
      Dated(Sent("JOHN Q PUBLIC", "1:2/3", "JOHN DOE"), "01-15-94", "12:30"),
      Dated(Sent("ANN ADAMS", "1:3/4", "ALL"), "12-31-99", "23:59"),
      Dated(Sent("john q public", "1:2/3", "  jd"), "03-02-94", "08:15"),
      // The same name from another address is another person.
      Dated(Sent("JOHN Q PUBLIC", "1:20/1", "ALL"), "02-01-94", "10:00"),
      // Older than the stored date: the date stays, the counts grow.
      Dated(Sent("JOHN  Q  PUBLIC", "1:2/3", "SYSOP"), "02-10-94", "23:59"),
      // Year 00 comes after year 99.
      Dated(Sent("ANN ADAMS", "1:3/4", "john doe"), "01-01-00", "00:00"),
      // Without an address the message is not counted for its sender.
      Dated(SentWithoutAddress("ANN ADAMS", "JD"), "06-06-00", "06:06"),
  };
  const RunResult result =
      RunScan(dir, qwk::BuildMessagesDat(messages), {"YOURNAME=\"John Doe\",\"JD\""});
  EXPECT_EQ(result.out,
            kRunStart + "......?\n" + kSaving + "\aFound 3 people to add" + kNotFound +
                "Found 6 messages with addresses, 1 messages without  ( 85 % success )\n"
                " 3 new entries were added to the database   (total 3 entries)\n" +
                kRunEnd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(EntriesBesideThePacket(dir.path), kConfigAndDatabase);
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
            DatabaseHeader(true) + PersonLines({
                                       "1:3/4           "
                                       "* "
                                       "Adams, Ann               "
                                       "01-01-00 00:00"
                                       "     2"
                                       "     1",
                                       "1:2/3           "
                                       "* "
                                       "Public, John Q           "
                                       "03-02-94 08:15"
                                       "     3"
                                       "     2",
                                       "1:20/1          "
                                       "  "
                                       "Public, John Q           "
                                       "02-01-94 10:00"
                                       "     1"
                                       "      ",
                                   }));
}

TEST(ScanRun, LineBreakingBytesInTheFromAndTimeFieldsBecomeBlanks) {
  TempDir dir;
  qwk::Message message = Sent(std::string("JOHN\r\nQ\0PUBLIC\x1a", 15), "1:2/3");
  message.time = std::string("\x1a") + "9:30";
  const std::string dat = qwk::BuildMessagesDat({message});
  ASSERT_EQ(dat.substr(qwk::kBlockSize + 46, 15), std::string("JOHN\r\nQ\0PUBLIC\x1a", 15));

  const RunResult result = RunScan(dir, dat);
  EXPECT_EQ(result.out,
            kRunStart + ".\n" + kSaving + "\aFound 1 people to add" + kNotFound +
                "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
                "1 new entry was added to the database   (total 1 entries)\n" +
                kRunEnd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
            DatabaseHeader(true) + PersonLines({
                                       "1:2/3           "
                                       "  "
                                       "Public, John Q           "
                                       "01-15-94  9:30"
                                       "     1"
                                       "      ",
                                   }));
}

// ---------------------------------------------------------------------------------------------
// Twit filter

TEST(ScanRun, TwitMessagesAreSkippedWithAllTheirBlocks) {
  TempDir dir;
  // The twit's first text block looks like a one-block header holding an address: read as a header
  // it would add a mark and a person.
  qwk::Message twit;
  twit.from = "JOHN SMITH";
  twit.to = "SYSOP";
  twit.text = qwk::FitLeft("Fake 1:9/9 here", 116) + qwk::FitLeft("1", 12) +
              qwk::FidoText("Bye.", "Twit BBS", "1:9/10");
  ASSERT_EQ(qwk::BlockCount(twit), 3U);
  qwk::Message jones;  // one block, address in the subject
  jones.from = "BOB JONES";
  jones.subject = "Node 1:8/8 here";
  const std::vector<qwk::Message> messages{
      twit,
      Sent("ANN ADAMS", "1:3/4"),
      jones,                             // Jones, Bob: begins with JONES
      Sent("JONESY BILL", "1:5/5"),      // Bill, Jonesy: does not
      Sent("SMITH JOHN", "1:6/6"),       // John, Smith: not the twit's order
      Sent("john smith", "1:9/11"),      // Smith, John again
      Sent("JOHN SMITHERS", "1:7/7"),    // Smithers, John: no prefix entry for SMITH
      Sent("MARY JONESTOWN", "1:9/12"),  // Jonestown, Mary
  };
  const RunResult result =
      RunScan(dir, qwk::BuildMessagesDat(messages), {"TWIT=\"Smith, John\"", "TWIT=\"jones*\""});
  EXPECT_EQ(result.out,
            kRunStart + "....\n" + kSaving + "\aFound 4 people to add" + kNotFound +
                "Found 4 messages with addresses, 0 messages without  ( 100 % success )\n"
                " 4 twit messages were skipped.\n"
                " 4 new entries were added to the database   (total 4 entries)\n" +
                kRunEnd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
            DatabaseHeader(true) + PersonLines({
                                       "1:3/4           "
                                       "  "
                                       "Adams, Ann               "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "1:5/5           "
                                       "  "
                                       "Bill, Jonesy             "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "1:6/6           "
                                       "  "
                                       "John, Smith              "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "1:7/7           "
                                       "  "
                                       "Smithers, John           "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                   }));
}

TEST(ScanRun, TwitStarAloneSkipsEveryMessage) {
  TempDir dir;
  const std::string dat = qwk::BuildMessagesDat(
      {Sent("ANN ADAMS", "1:3/4"), SentWithoutAddress("BOB BAKER"), Sent("", "1:5/6")});
  const RunResult result = RunScan(dir, dat, {"TWIT=\"*\""});
  EXPECT_EQ(result.out, kRunStart +
                            "\n"
                            "Found 0 messages with addresses, 0 messages without  ( 0 % success )\n"
                            " 3 twit messages were skipped.\n" +
                            kNothingAdded + kRunEnd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(EntriesBesideThePacket(dir.path), kConfigOnly);
}

// ---------------------------------------------------------------------------------------------
// Summary

TEST(ScanRun, BadZonesAreCountedAndReported) {
  TempDir dir;
  qwk::Message adams;
  adams.from = "ANN ADAMS";
  adams.to = "SYSOP";
  adams.text = "Meet at 12:30 then 2:345/6 ok.\n";
  qwk::Message baker;
  baker.from = "BOB BAKER";
  baker.to = "SYSOP";
  baker.text = "From 7:1/2 today.\n";
  qwk::Message clark;
  clark.from = "CARL CLARK";
  clark.to = "SYSOP";
  clark.text = "From 6:1/2 today.\n";
  const RunResult result =
      RunScan(dir, qwk::BuildMessagesDat({adams, baker, clark}), {"MAXZONE=\"6\""});
  EXPECT_EQ(result.out,
            kRunStart + ".?.\n" + kSaving + "\aFound 2 people to add" + kNotFound +
                "Found 2 messages with addresses, 1 messages without  ( 66 % success )\n"
                " 2 entries had bad zone numbers (over 6 )\n"
                " 2 new entries were added to the database   (total 2 entries)\n" +
                kRunEnd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
            DatabaseHeader(true) + PersonLines({
                                       "2:345/6         "
                                       "  "
                                       "Adams, Ann               "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "6:1/2           "
                                       "  "
                                       "Clark, Carl              "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                   }));
}

TEST(ScanRun, SuccessPercentageIsRoundedDown) {
  struct Case {
    int with;
    int without;
    std::string summary;
    std::string person;
  };
  const std::vector<Case> cases{
      {53, 47, "Found 53 messages with addresses, 47 messages without  ( 53 % success )\n",
       "1:3/4           "
       "  "
       "Adams, Ann               "
       "01-15-94 12:30"
       "    53"
       "      "},
      {2, 1, "Found 2 messages with addresses, 1 messages without  ( 66 % success )\n",
       "1:3/4           "
       "  "
       "Adams, Ann               "
       "01-15-94 12:30"
       "     2"
       "      "},
      {1, 2, "Found 1 messages with addresses, 2 messages without  ( 33 % success )\n",
       "1:3/4           "
       "  "
       "Adams, Ann               "
       "01-15-94 12:30"
       "     1"
       "      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    TempDir dir;
    std::vector<qwk::Message> messages;
    for (int i = 0; i < c.with; ++i) messages.push_back(Sent("ANN ADAMS", "1:3/4"));
    for (int i = 0; i < c.without; ++i) messages.push_back(SentWithoutAddress("BOB BAKER"));
    const RunResult result = RunScan(dir, qwk::BuildMessagesDat(messages));
    EXPECT_EQ(result.out, kRunStart + std::string(c.with, '.') + std::string(c.without, '?') +
                              "\n" + kSaving + "\aFound 1 people to add" + kNotFound + c.summary +
                              "1 new entry was added to the database   (total 1 entries)\n" +
                              kRunEnd);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
              DatabaseHeader(true) + PersonLines({c.person}));
  }
}

TEST(ScanRun, NewEntriesLineForSevenPeopleAndForNone) {
  TempDir dir;
  const std::vector<qwk::Message> messages{
      Sent("GINA GRAY", "1:1/7"),  Sent("BOB BAKER", "1:1/2"), Sent("EVE EVANS", "1:1/5"),
      Sent("ANN ADAMS", "1:1/1"),  Sent("FRED FOX", "1:1/6"),  Sent("DORA DAVIS", "1:1/4"),
      Sent("CARL CLARK", "1:1/3"),
  };
  const std::string dat = qwk::BuildMessagesDat(messages);

  const RunResult first = RunScan(dir, dat);
  EXPECT_EQ(first.out,
            kRunStart + ".......\n" + kSaving + "\aFound 7 people to add" + kNotFound +
                "Found 7 messages with addresses, 0 messages without  ( 100 % success )\n"
                " 7 new entries were added to the database   (total 7 entries)\n" +
                kRunEnd);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
            DatabaseHeader(true) + PersonLines({
                                       "1:1/1           "
                                       "  "
                                       "Adams, Ann               "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "1:1/2           "
                                       "  "
                                       "Baker, Bob               "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "1:1/3           "
                                       "  "
                                       "Clark, Carl              "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "1:1/4           "
                                       "  "
                                       "Davis, Dora              "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "1:1/5           "
                                       "  "
                                       "Evans, Eve               "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "1:1/6           "
                                       "  "
                                       "Fox, Fred                "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                       "1:1/7           "
                                       "  "
                                       "Gray, Gina               "
                                       "01-15-94 12:30"
                                       "     1"
                                       "      ",
                                   }));

  // The same packet again: everybody is already in the database.
  const RunResult second = RunScan(dir, dat);
  EXPECT_EQ(second.out,
            kRunStart + ".......\n" + kSaving + "Found 7 people to add" + kToDatabase +
                "Found 7 messages with addresses, 0 messages without  ( 100 % success )\n"
                "No new entries were added to the database   (total 7 entries)\n" +
                kRunEnd);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(EntriesBesideThePacket(dir.path), kConfigAndDatabase);  // KESTRAN.TMP deleted as well
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
            DatabaseHeader(false) + PersonLines({
                                        "1:1/1           "
                                        "  "
                                        "Adams, Ann               "
                                        "01-15-94 12:30"
                                        "     2"
                                        "      ",
                                        "1:1/2           "
                                        "  "
                                        "Baker, Bob               "
                                        "01-15-94 12:30"
                                        "     2"
                                        "      ",
                                        "1:1/3           "
                                        "  "
                                        "Clark, Carl              "
                                        "01-15-94 12:30"
                                        "     2"
                                        "      ",
                                        "1:1/4           "
                                        "  "
                                        "Davis, Dora              "
                                        "01-15-94 12:30"
                                        "     2"
                                        "      ",
                                        "1:1/5           "
                                        "  "
                                        "Evans, Eve               "
                                        "01-15-94 12:30"
                                        "     2"
                                        "      ",
                                        "1:1/6           "
                                        "  "
                                        "Fox, Fred                "
                                        "01-15-94 12:30"
                                        "     2"
                                        "      ",
                                        "1:1/7           "
                                        "  "
                                        "Gray, Gina               "
                                        "01-15-94 12:30"
                                        "     2"
                                        "      ",
                                    }));
}

// ---------------------------------------------------------------------------------------------
// Saves at 500 people

// The person line of sender number n of the large packets below: "ANN Snnn" from 1:1/n.
std::string NumberedLine(int n) {
  return qwk::FitLeft("1:1/" + std::to_string(n), 16) + "  " +
         qwk::FitLeft(Numbered("S", n) + ", Ann", 25) +
         "01-15-94 12:30"
         "     1"
         "      ";
}

qwk::Message NumberedSender(int n) {
  return Sent(Numbered("ANN S", n), "1:1/" + std::to_string(n));
}

TEST(ScanRun, FiveHundredthPersonEndsTheLineOfMarksAndSavesAtOnce) {
  TempDir dir;
  // 503 different senders in a scrambled order (503 is prime, so 7k mod 503 visits every number):
  // the last three to arrive, S482, S489 and S496, go to the second save.
  std::vector<qwk::Message> messages;
  for (int k = 0; k < 503; ++k) messages.push_back(NumberedSender(7 * k % 503));
  ASSERT_EQ(7 * 500 % 503, 482);

  const RunResult result = RunScan(dir, qwk::BuildMessagesDat(messages));
  EXPECT_EQ(result.out,
            kRunStart + std::string(500, '.') + "\n" + kSaving + "\aFound 500 people to add" +
                kNotFound + "..." + "\n" + kSaving + "Found 3 people to add" + kToDatabase +
                "Found 503 messages with addresses, 0 messages without  ( 100 % success )\n"
                " 503 new entries were added to the database   (total 503 entries)\n" +
                kRunEnd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(EntriesBesideThePacket(dir.path), kConfigAndDatabase);  // KESTRAN.TMP deleted as well

  const std::string database = MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT"));
  const std::string header = DatabaseHeader(false);
  EXPECT_EQ(database.substr(0, header.size()), header);
  const std::vector<std::string> lines = DatabaseLines(database);
  ASSERT_EQ(lines.size(), 3U + 503U);
  EXPECT_EQ(lines[3],
            "1:1/0           "
            "  "
            "S000, Ann                "
            "01-15-94 12:30"
            "     1"
            "      ");
  EXPECT_EQ(lines[3 + 482],
            "1:1/482         "
            "  "
            "S482, Ann                "
            "01-15-94 12:30"
            "     1"
            "      ");
  EXPECT_EQ(lines[3 + 489],
            "1:1/489         "
            "  "
            "S489, Ann                "
            "01-15-94 12:30"
            "     1"
            "      ");
  EXPECT_EQ(lines[3 + 496],
            "1:1/496         "
            "  "
            "S496, Ann                "
            "01-15-94 12:30"
            "     1"
            "      ");
  EXPECT_EQ(lines[3 + 502],
            "1:1/502         "
            "  "
            "S502, Ann                "
            "01-15-94 12:30"
            "     1"
            "      ");
  for (int n = 0; n < 503; ++n) EXPECT_EQ(lines[3 + n], NumberedLine(n)) << "person " << n;
}

TEST(ScanRun, FiveHundredthPersonWithTheLastMessageLeavesOnlyTheClosingLineBreak) {
  TempDir dir;
  // 502 messages: a repeated sender and a message without an address come before the 500th person,
  // who arrives with the last message.
  std::vector<qwk::Message> messages{NumberedSender(0), NumberedSender(0),
                                     SentWithoutAddress("BOB BAKER")};
  for (int n = 1; n < 500; ++n) messages.push_back(NumberedSender(n));

  const RunResult result = RunScan(dir, qwk::BuildMessagesDat(messages));
  EXPECT_EQ(result.out,
            kRunStart + ".." + "?" + std::string(499, '.') + "\n" + kSaving +
                "\aFound 500 people to add" + kNotFound + "\n" +
                "Found 501 messages with addresses, 1 messages without  ( 99 % success )\n"
                " 500 new entries were added to the database   (total 500 entries)\n" +
                kRunEnd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(EntriesBesideThePacket(dir.path), kConfigAndDatabase);

  const std::string database = MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT"));
  const std::string header = DatabaseHeader(true);
  EXPECT_EQ(database.substr(0, header.size()), header);
  const std::vector<std::string> lines = DatabaseLines(database);
  ASSERT_EQ(lines.size(), 3U + 500U);
  EXPECT_EQ(lines[3],
            "1:1/0           "
            "  "
            "S000, Ann                "
            "01-15-94 12:30"
            "     2"
            "      ");
  EXPECT_EQ(lines[4],
            "1:1/1           "
            "  "
            "S001, Ann                "
            "01-15-94 12:30"
            "     1"
            "      ");
  EXPECT_EQ(lines[3 + 499],
            "1:1/499         "
            "  "
            "S499, Ann                "
            "01-15-94 12:30"
            "     1"
            "      ");
}

TEST(ScanRun, SenderSeenBeforeAndAfterASaveIsOneEntry) {
  TempDir dir;
  std::vector<qwk::Message> messages;
  for (int n = 0; n < 500; ++n) messages.push_back(NumberedSender(n));
  messages.push_back(Dated(NumberedSender(0), "02-01-94", "08:00"));

  const RunResult result = RunScan(dir, qwk::BuildMessagesDat(messages));
  EXPECT_EQ(result.out,
            kRunStart + std::string(500, '.') + "\n" + kSaving + "\aFound 500 people to add" +
                kNotFound + "." + "\n" + kSaving + "Found 1 people to add" + kToDatabase +
                "Found 501 messages with addresses, 0 messages without  ( 100 % success )\n"
                " 500 new entries were added to the database   (total 500 entries)\n" +
                kRunEnd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(EntriesBesideThePacket(dir.path), kConfigAndDatabase);

  const std::string database = MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT"));
  const std::string header = DatabaseHeader(false);
  EXPECT_EQ(database.substr(0, header.size()), header);
  const std::vector<std::string> lines = DatabaseLines(database);
  ASSERT_EQ(lines.size(), 3U + 500U);
  EXPECT_EQ(lines[3],
            "1:1/0           "
            "  "
            "S000, Ann                "
            "02-01-94 08:00"
            "     2"
            "      ");
  EXPECT_EQ(lines[4],
            "1:1/1           "
            "  "
            "S001, Ann                "
            "01-15-94 12:30"
            "     1"
            "      ");
  EXPECT_EQ(lines[3 + 499],
            "1:1/499         "
            "  "
            "S499, Ann                "
            "01-15-94 12:30"
            "     1"
            "      ");
}

}  // namespace
