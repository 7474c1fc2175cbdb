// End-to-end tests of the packet scan: the real kestran binary reads a MESSAGES.DAT laid out block
// by block, and its whole console output, exit status, standard error, database and the files it
// leaves are compared with the expected bytes, one table row a packet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect_run.h"
#include "qwk_writer.h"
#include "scan_fixtures.h"
#include "test_support.h"

namespace {

using namespace scan_e2e;

const std::string kOneAdded = "1 new entry was added to the database   (total 1 entries)\n";
const std::string kAdams = "1:3/4             Adams, Ann               01-15-94 12:30     1      ";

// ---------------------------------------------------------------------------------------------
// Walking the blocks

TEST(ScanRun, WalkingTheBlocks) {
  // Without YOURNAME the user's one name is ALL: Zulu's message to ALL is the user's.
  const std::string wholeBlocks =
      qwk::BuildMessagesDat({Dated(Sent("ZED ZULU", "2:250/9.12", "ALL"), "03-14-95", "21:07"),
                             Sent("ann   adams", "1:234/567", "SYSOP")});
  ASSERT_EQ(wholeBlocks.size() % qwk::kBlockSize, 0U);

  // Messages of one block (no text): the address is looked for in the header block itself.
  qwk::Message subject;
  subject.from = "JOHN PUBLIC";
  subject.subject = "Node 1:2/3 is up";
  qwk::Message from;
  from.from = "JANE 5:6/7 DOE";
  from.to = "SYSOP";
  qwk::Message none;
  none.from = "NO ADDRESS";
  const std::string oneBlock = qwk::BuildMessagesDat({subject, from, none});
  ASSERT_EQ(oneBlock.size(), 4 * qwk::kBlockSize);

  // Count 0 with a text block: the text block is taken as the next header; its count field is
  // blank, so it is skipped as well. Negative counts, however large, and blank ones skip too.
  qwk::Message zero = Sent("SKIP ZERO", "1:1/10");
  zero.subject = "Node 1:1/1 here";
  zero.blockCountField = "0";
  std::vector<qwk::Message> skipped{zero};
  const std::pair<const char*, const char*> skippers[] = {
      {"SKIP NEGATIVE", "-3"}, {"SKIP HUGE", "-1E300"}, {"SKIP BLANK", "      "}};
  for (const auto& [name, count] : skippers) {
    qwk::Message message;
    message.from = name;
    message.subject = "Node 1:1/" + std::to_string(skipped.size() + 1) + " here";
    message.blockCountField = count;
    skipped.push_back(message);
  }
  skipped.push_back(Sent("ANN ADAMS", "1:3/4"));

  // A block count past the end of the file ends the scan after a no-address mark.
  auto pastTheEnd = [](const std::string& count) {
    qwk::Message big = Sent("BIG COUNT", "1:9/8");
    big.subject = "Node 1:9/9 here";
    big.blockCountField = count;
    return qwk::BuildMessagesDat({Sent("ANN ADAMS", "1:3/4"), big, Sent("CARL CLARK", "1:5/6")});
  };
  const std::string adamsAndMissing =
      ".?\n" + NewDatabaseSave(1) +
      "Found 1 messages with addresses, 1 messages without  ( 50 % success )\n" + kOneAdded;

  // A file that ends inside a block is filled out with NUL: packet header, Adams' header and text
  // block, then Clark's header and text block, cut.
  qwk::Message clark;
  clark.from = "CARL CLARK";
  clark.to = "SYSOP";
  clark.text = "Hi.\n\n--- GoldED+\n * Origin: Cut BBS (1:5/6)\n";
  const std::string full = qwk::BuildMessagesDat({Sent("ANN ADAMS", "1:3/4"), clark});
  const std::size_t clarkHeader = 3 * qwk::kBlockSize;
  const std::size_t clarkText = 4 * qwk::kBlockSize;
  const std::size_t address = full.find("1:5/6");
  ASSERT_EQ(full.size(), 5 * qwk::kBlockSize);
  ASSERT_EQ(address, clarkText + 37);
  const std::string bothSaved =
      "..\n" + NewDatabaseSave(2) +
      "Found 2 messages with addresses, 0 messages without  ( 100 % success )\n"
      " 2 new entries were added to the database   (total 2 entries)\n";
  const std::string adamsSaved =
      ".\n" + NewDatabaseSave(1) +
      "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n" + kOneAdded;
  const std::string kClark =
      "1:5/6             Clark, Carl              01-15-94 12:30     1      ";

  const std::string noMessages =
      "\n"
      "Found 0 messages with addresses, 0 messages without  ( 0 % success )\n" +
      kNothingAdded;
  const std::vector<ScanCase> cases{
      // No messages: one line break, no database, MESSAGES.DAT deleted.
      {"empty file", "", {}, noMessages, {}},
      {"packet header only", qwk::PacketHeaderBlock(), {}, noMessages, {}},
      {"file ending inside the packet header",
       qwk::PacketHeaderBlock().substr(0, 60),
       {},
       noMessages,
       {}},
      // The file ends on a whole block: no mark for the header read past its end.
      {"whole blocks",
       wholeBlocks,
       {},
       ".." + ("\n" + NewDatabaseSave(2)) +
           "Found 2 messages with addresses, 0 messages without  ( 100 % success )\n"
           " 2 new entries were added to the database   (total 2 entries)\n",
       {"1:234/567         Adams, Ann               01-15-94 12:30     1      ",
        "2:250/9.12      * Zulu, Zed                03-14-95 21:07     1     1"}},
      {"one-block messages searched in their own header block",
       oneBlock,
       {},
       "..?\n" + NewDatabaseSave(2) +
           "Found 2 messages with addresses, 1 messages without  ( 66 % success )\n"
           " 2 new entries were added to the database   (total 2 entries)\n",
       {"5:6/7             Doe, Jane 5:6/7          01-15-94 12:30     1      ",
        "1:2/3           * Public, John             01-15-94 12:30     1     1"}},
      {"zero, negative and blank block counts skip the message and take the next block as header",
       qwk::BuildMessagesDat(skipped),
       {},
       adamsSaved,
       {kAdams}},
      {"block count 999999 past the end", pastTheEnd("999999"), {}, adamsAndMissing, {kAdams}},
      {"block count 9E18 past the end", pastTheEnd("9E18"), {}, adamsAndMissing, {kAdams}},
      {"block count 1E300 past the end", pastTheEnd("1E300"), {}, adamsAndMissing, {kAdams}},
      // A twit with such a count is skipped without a mark; the scan still ends after it.
      {"a twit's block count past the end",
       pastTheEnd("999999"),
       {"TWIT=\"COUNT, BIG\""},
       ".\n" + NewDatabaseSave(1) +
           "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
           " 1 twit messages were skipped.\n" +
           kOneAdded,
       {kAdams}},
      {"cut after the origin line", full.substr(0, address + 7), {}, bothSaved, {kAdams, kClark}},
      // The NUL filling the block ends the node number like any other non-digit.
      {"cut right after the node number",
       full.substr(0, address + 5),
       {},
       bothSaved,
       {kAdams, kClark}},
      {"cut inside the net number", full.substr(0, address + 3), {}, adamsAndMissing, {kAdams}},
      // Clark's header is cut before its block count: a count of 0, skipped without a mark.
      {"cut inside a message header", full.substr(0, clarkHeader + 60), {}, adamsSaved, {kAdams}},
  };
  for (const ScanCase& c : cases) ExpectScan(c);
}

// A message file that the unarchiver did not make is never scanned, and never made empty: the
// run stops before the scan.
TEST(ScanRun, MissingMessageFileStopsTheRunBeforeTheScan) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"true\"\r\n");
  WriteFileBytes(dir / "TEST.QWK", "");
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kConsoleStart)
                .Err("kestran: File not found: MESSAGES.DAT (true did not extract it from "
                     "TEST.QWK: exit status 0)\n")
                .Left(kConfigOnly));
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

  auto from = [](const std::string& text) {
    qwk::Message message;
    message.from = "ANN ADAMS";
    message.to = "SYSOP";
    message.text = text;
    return qwk::BuildMessagesDat({message});
  };
  const std::string found =
      ".\n" + NewDatabaseSave(1) +
      "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n" + kOneAdded;
  const std::string notFound =
      "?\nFound 0 messages with addresses, 1 messages without  ( 0 % success )\n" + kNothingAdded;
  const std::vector<ScanCase> cases{
      {"origin line wholly in the final block",
       from(wholeOrigin),
       {},
       found,
       {"1:234/567         Adams, Ann               01-15-94 12:30     1      "}},
      {"origin line cut by the block boundary", from(cutOrigin), {}, notFound, {}},
      {"origin line in the block before the final one",
       from(originThenSignature),
       {},
       notFound,
       {}},
      {"address ending the final block",
       from(qwk::FitLeft("Node", 123) + "1:2/3"),
       {},
       notFound,
       {}},
      {"address and a blank ending the final block",
       from(qwk::FitLeft("Node", 122) + "1:2/3 "),
       {},
       found,
       {"1:2/3             Adams, Ann               01-15-94 12:30     1      "}},
      {"first address of the final block, not the origin's",
       from(qwk::FidoText("See 1:1/1 for files.", "Some BBS", "2:2/2")),
       {},
       found,
       {"1:1/1             Adams, Ann               01-15-94 12:30     1      "}},
  };
  for (const ScanCase& c : cases) ExpectScan(c);
}

// ---------------------------------------------------------------------------------------------
// People, the twit filter and the summary

TEST(ScanRun, PeopleTwitsAndSummary) {
  const std::vector<qwk::Message> repeated{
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

  qwk::Message lineBreaking = Sent(std::string("JOHN\r\nQ\0PUBLIC\x1a", 15), "1:2/3");
  lineBreaking.time = std::string("\x1a") + "9:30";
  const std::string lineBreakingDat = qwk::BuildMessagesDat({lineBreaking});
  ASSERT_EQ(lineBreakingDat.substr(qwk::kBlockSize + 46, 15),
            std::string("JOHN\r\nQ\0PUBLIC\x1a", 15));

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
  const std::vector<qwk::Message> twits{
      twit,
      Sent("ANN ADAMS", "1:3/4"),
      jones,                             // Jones, Bob: begins with JONES
      Sent("JONESY BILL", "1:5/5"),      // Bill, Jonesy: does not
      Sent("SMITH JOHN", "1:6/6"),       // John, Smith: not the twit's order
      Sent("john smith", "1:9/11"),      // Smith, John again
      Sent("JOHN SMITHERS", "1:7/7"),    // Smithers, John: no prefix entry for SMITH
      Sent("MARY JONESTOWN", "1:9/12"),  // Jonestown, Mary
  };

  auto textOnly = [](const char* name, const char* text) {
    qwk::Message message;
    message.from = name;
    message.to = "SYSOP";
    message.text = text;
    return message;
  };

  const std::vector<ScanCase> cases{
      {"repeated senders are merged with their counts and newest date",
       qwk::BuildMessagesDat(repeated),
       {"YOURNAME=\"John Doe\",\"JD\""},
       "......?\n" + NewDatabaseSave(3) +
           "Found 6 messages with addresses, 1 messages without  ( 85 % success )\n"
           " 3 new entries were added to the database   (total 3 entries)\n",
       {"1:3/4           * Adams, Ann               01-01-00 00:00     2     1",
        "1:2/3           * Public, John Q           03-02-94 08:15     3     2",
        "1:20/1            Public, John Q           02-01-94 10:00     1      "}},
      {"line-breaking bytes in the From and time fields become blanks",
       lineBreakingDat,
       {},
       ".\n" + NewDatabaseSave(1) +
           "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n" + kOneAdded,
       {"1:2/3             Public, John Q           01-15-94  9:30     1      "}},
      {"twit messages are skipped with all their blocks",
       qwk::BuildMessagesDat(twits),
       {"TWIT=\"Smith, John\"", "TWIT=\"jones*\""},
       "....\n" + NewDatabaseSave(4) +
           "Found 4 messages with addresses, 0 messages without  ( 100 % success )\n"
           " 4 twit messages were skipped.\n"
           " 4 new entries were added to the database   (total 4 entries)\n",
       {kAdams, "1:5/5             Bill, Jonesy             01-15-94 12:30     1      ",
        "1:6/6             John, Smith              01-15-94 12:30     1      ",
        "1:7/7             Smithers, John           01-15-94 12:30     1      "}},
      {"TWIT=\"*\" alone skips every message",
       qwk::BuildMessagesDat(
           {Sent("ANN ADAMS", "1:3/4"), SentWithoutAddress("BOB BAKER"), Sent("", "1:5/6")}),
       {"TWIT=\"*\""},
       "\n"
       "Found 0 messages with addresses, 0 messages without  ( 0 % success )\n"
       " 3 twit messages were skipped.\n" +
           kNothingAdded,
       {}},
      {"bad zones are counted and reported",
       qwk::BuildMessagesDat({textOnly("ANN ADAMS", "Meet at 12:30 then 2:345/6 ok.\n"),
                              textOnly("BOB BAKER", "From 7:1/2 today.\n"),
                              textOnly("CARL CLARK", "From 6:1/2 today.\n")}),
       {"MAXZONE=\"6\""},
       ".?.\n" + NewDatabaseSave(2) +
           "Found 2 messages with addresses, 1 messages without  ( 66 % success )\n"
           " 2 entries had bad zone numbers (over 6 )\n"
           " 2 new entries were added to the database   (total 2 entries)\n",
       {"2:345/6           Adams, Ann               01-15-94 12:30     1      ",
        "6:1/2             Clark, Carl              01-15-94 12:30     1      "}},
  };
  for (const ScanCase& c : cases) ExpectScan(c);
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
       "1:3/4             Adams, Ann               01-15-94 12:30    53      "},
      {2, 1, "Found 2 messages with addresses, 1 messages without  ( 66 % success )\n",
       "1:3/4             Adams, Ann               01-15-94 12:30     2      "},
      {1, 2, "Found 1 messages with addresses, 2 messages without  ( 33 % success )\n", kAdams},
  };
  // Each message has a subject of its own, so that none is the repeat of another.
  auto numbered = [](qwk::Message message, int number) {
    message.subject = "Message number " + std::to_string(number);
    return message;
  };
  for (const Case& c : cases) {
    std::vector<qwk::Message> messages;
    for (int i = 0; i < c.with; ++i) messages.push_back(numbered(Sent("ANN ADAMS", "1:3/4"), i));
    for (int i = 0; i < c.without; ++i) {
      messages.push_back(numbered(SentWithoutAddress("BOB BAKER"), i));
    }
    ExpectScan({c.summary,
                qwk::BuildMessagesDat(messages),
                {},
                std::string(static_cast<std::size_t>(c.with), '.') +
                    std::string(static_cast<std::size_t>(c.without), '?') + "\n" +
                    NewDatabaseSave(1) + c.summary + kOneAdded,
                {c.person}});
  }
}

TEST(ScanRun, NewEntriesLineForSevenPeopleAndForNone) {
  TempDir dir;
  // The seven senders, each with a message of the subject.
  auto sevenSenders = [](const std::string& subject) {
    std::vector<qwk::Message> messages{
        Sent("GINA GRAY", "1:1/7"),  Sent("BOB BAKER", "1:1/2"), Sent("EVE EVANS", "1:1/5"),
        Sent("ANN ADAMS", "1:1/1"),  Sent("FRED FOX", "1:1/6"),  Sent("DORA DAVIS", "1:1/4"),
        Sent("CARL CLARK", "1:1/3"),
    };
    for (qwk::Message& message : messages) message.subject = subject;
    return qwk::BuildMessagesDat(messages);
  };
  const std::string dat = sevenSenders("Hello");
  const std::vector<std::string> once{
      "1:1/1             Adams, Ann               01-15-94 12:30     1      ",
      "1:1/2             Baker, Bob               01-15-94 12:30     1      ",
      "1:1/3             Clark, Carl              01-15-94 12:30     1      ",
      "1:1/4             Davis, Dora              01-15-94 12:30     1      ",
      "1:1/5             Evans, Eve               01-15-94 12:30     1      ",
      "1:1/6             Fox, Fred                01-15-94 12:30     1      ",
      "1:1/7             Gray, Gina               01-15-94 12:30     1      ",
  };
  const std::vector<std::string> twice{
      "1:1/1             Adams, Ann               01-15-94 12:30     2      ",
      "1:1/2             Baker, Bob               01-15-94 12:30     2      ",
      "1:1/3             Clark, Carl              01-15-94 12:30     2      ",
      "1:1/4             Davis, Dora              01-15-94 12:30     2      ",
      "1:1/5             Evans, Eve               01-15-94 12:30     2      ",
      "1:1/6             Fox, Fred                01-15-94 12:30     2      ",
      "1:1/7             Gray, Gina               01-15-94 12:30     2      ",
  };
  ExpectRun(dir, RunScan(dir, dat),
            Expect(kConsoleStart + ".......\n" + NewDatabaseSave(7) +
                   "Found 7 messages with addresses, 0 messages without  ( 100 % success )\n"
                   " 7 new entries were added to the database   (total 7 entries)\n" +
                   kRunEnd)
                .Database(DatabaseHeader(true) + PersonLines(once))
                .Left(kConfigDatabaseAndLedger));

  // New messages of the same senders: everybody is already in the database; KESTRAN.TMP is
  // deleted as well.
  ExpectRun(dir, RunScan(dir, sevenSenders("Hello again")),
            Expect(kConsoleStart + ".......\n" + kSaving + "Found 7 people to add" + kToDatabase +
                   "Found 7 messages with addresses, 0 messages without  ( 100 % success )\n"
                   "No new entries were added to the database   (total 7 entries)\n" +
                   kRunEnd)
                .Database(DatabaseHeader(false) + PersonLines(twice))
                .Left(kConfigDatabaseAndLedger));
}

// ---------------------------------------------------------------------------------------------
// Saves at 500 people

// The person line of sender number n of the large packets below: "ANN Snnn" from 1:1/n.
std::string NumberedLine(int n, const char* dateTime = "01-15-94 12:30", int msgs = 1) {
  return qwk::FitLeft("1:1/" + std::to_string(n), 16) + "  " +
         qwk::FitLeft(Numbered("S", n) + ", Ann", 25) + dateTime + "     " + std::to_string(msgs) +
         "      ";
}

// The database of numbered senders 0 to count - 1, each with one message, but for the lines given.
std::string NumberedDatabase(bool created, int count, std::vector<std::string> lines = {}) {
  std::vector<std::string> people;
  for (int n = 0; n < count; ++n) people.push_back(NumberedLine(n));
  for (std::size_t i = 0; i < lines.size(); ++i) people[i] = lines[i];
  return DatabaseHeader(created) + PersonLines(people);
}

qwk::Message NumberedSender(int n) {
  return Sent(Numbered("ANN S", n), "1:1/" + std::to_string(n));
}

// The table holds 500 people: the 500th ends the line of marks and is saved at once; the people
// after it go to the next save, and a sender met before and after a save is one entry.
TEST(ScanRun, SavesAtFiveHundredPeople) {
  struct Case {
    std::string name;
    std::vector<qwk::Message> messages;
    std::string console;   // after the first line of the run, up to its last line
    std::string database;  // the whole database, its title line's time masked
    std::vector<std::pair<std::size_t, std::string>> lines;  // some of its lines, by number from 0
  };
  std::vector<Case> cases;
  {
    // 503 different senders in a scrambled order (503 is prime, so 7k mod 503 visits every
    // number): the last three to arrive, S482, S489 and S496, go to the second save.
    std::vector<qwk::Message> messages;
    for (int k = 0; k < 503; ++k) messages.push_back(NumberedSender(7 * k % 503));
    ASSERT_EQ(7 * 500 % 503, 482);
    cases.push_back(
        {"the 500th person ends the line of marks and saves at once",
         messages,
         std::string(500, '.') + "\n" + NewDatabaseSave(500) + "..." + "\n" + kSaving +
             "Found 3 people to add" + kToDatabase +
             "Found 503 messages with addresses, 0 messages without  ( 100 % success )\n"
             " 503 new entries were added to the database   (total 503 entries)\n",
         NumberedDatabase(false, 503),
         {{3, "1:1/0             S000, Ann                01-15-94 12:30     1      "},
          {3 + 482, "1:1/482           S482, Ann                01-15-94 12:30     1      "},
          {3 + 489, "1:1/489           S489, Ann                01-15-94 12:30     1      "},
          {3 + 496, "1:1/496           S496, Ann                01-15-94 12:30     1      "},
          {3 + 502, "1:1/502           S502, Ann                01-15-94 12:30     1      "}}});
  }
  {
    // 502 messages: a repeated sender (with a second message) and a message without an address
    // come before the 500th person, who arrives with the last message.
    qwk::Message second = NumberedSender(0);
    second.subject = "Second message";
    std::vector<qwk::Message> messages{NumberedSender(0), second, SentWithoutAddress("BOB BAKER")};
    for (int n = 1; n < 500; ++n) messages.push_back(NumberedSender(n));
    cases.push_back(
        {"the 500th person with the last message leaves only the closing line break",
         messages,
         ".." + std::string("?") + std::string(499, '.') + "\n" + NewDatabaseSave(500) + "\n" +
             "Found 501 messages with addresses, 1 messages without  ( 99 % success )\n"
             " 500 new entries were added to the database   (total 500 entries)\n",
         NumberedDatabase(true, 500, {NumberedLine(0, "01-15-94 12:30", 2)}),
         {{3, "1:1/0             S000, Ann                01-15-94 12:30     2      "},
          {4, "1:1/1             S001, Ann                01-15-94 12:30     1      "},
          {3 + 499, "1:1/499           S499, Ann                01-15-94 12:30     1      "}}});
  }
  {
    std::vector<qwk::Message> messages;
    for (int n = 0; n < 500; ++n) messages.push_back(NumberedSender(n));
    messages.push_back(Dated(NumberedSender(0), "02-01-94", "08:00"));
    cases.push_back(
        {"a sender seen before and after a save is one entry",
         messages,
         std::string(500, '.') + "\n" + NewDatabaseSave(500) + "." + "\n" + kSaving +
             "Found 1 people to add" + kToDatabase +
             "Found 501 messages with addresses, 0 messages without  ( 100 % success )\n"
             " 500 new entries were added to the database   (total 500 entries)\n",
         NumberedDatabase(false, 500, {NumberedLine(0, "02-01-94 08:00", 2)}),
         {{3, "1:1/0             S000, Ann                02-01-94 08:00     2      "},
          {4, "1:1/1             S001, Ann                01-15-94 12:30     1      "},
          {3 + 499, "1:1/499           S499, Ann                01-15-94 12:30     1      "}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // KESTRAN.TMP is deleted as well.
    ExpectRun(dir, RunScan(dir, qwk::BuildMessagesDat(c.messages)),
              Expect(kConsoleStart + c.console + kRunEnd)
                  .Database(c.database)
                  .Left(kConfigDatabaseAndLedger));
    const std::vector<std::string> lines =
        DatabaseLines(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")));
    ASSERT_EQ(lines.size(), DatabaseLines(c.database).size());
    for (const auto& [number, line] : c.lines) EXPECT_EQ(lines[number], line);
  }
}

}  // namespace
