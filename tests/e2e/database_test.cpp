// The database file and its merge-save, through the real binary: a packet in a fresh directory, an
// old KESTRAN.TXT written byte for byte where one is needed, and the whole console output and the
// whole new database compared with the expected bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "expect_run.h"
#include "qwk_writer.h"
#include "test_support.h"

namespace {

// Old person lines, without their line end.
// Odd spacing everywhere: blank before the address, a double blank and a tab in the name, a short
// date, counts out of their columns, trailing blanks. Only merged lines are rebuilt; this one is
// not.
const std::string kOddAdams = " 1:1/1            Adams,  Alice \t 1-1-94  10:0 5     7        ";
const std::string kOldBaker =
    "1:2/2             Baker, Bob               02-02-94 10:00     1      ";
const std::string kOldClark =
    "2:2/2             Clark, Carol             03-01-94 08:00     4      ";
// An impossible date-time in a line that is never merged is copied without a look at it.
const std::string kOldDavis =
    "3:3/3             Davis, Dave              99-99-99 99:99     7      ";

// New database lines, with their line end.
const std::string kNewBaker =
    "1:2/2             Baker, Bob               02-02-94 10:00     1      \r\n";
const std::string kNewClark =
    "2:2/2           * Clark, Carol             05-01-94 09:15     2     2\r\n";
const std::string kMergedClark =
    "2:2/2           * Clark, Carol             05-01-94 09:15     6     2\r\n";

const std::string kConfig = "UNARCHIVE=\"cp\"\r\nYOURNAME=\"SYSOP\"\r\n";

qwk::Message Msg(const std::string& from, const std::string& to, const std::string& date,
                 const std::string& time, const std::string& address) {
  return qwk::FidoMessage(from, to, address, date, time);
}

const qwk::Message kAdamsMsg = Msg("ALICE ADAMS", "ALL", "01-01-94", "10:00", "1:1/1");
const qwk::Message kBakerMsg = Msg("BOB BAKER", "ALL", "02-02-94", "10:00", "1:2/2");
// Clark writes twice to the user; the newer message comes first.
const qwk::Message kClarkMsg1 = Msg("CAROL CLARK", "SYSOP", "05-01-94", "09:15", "2:2/2");
const qwk::Message kClarkMsg2 = Msg("carol clark", "sysop", "04-01-94", "07:00", "2:2/2");
const qwk::Message kDavisMsg = Msg("DAVE DAVIS", "ALL", "03-03-94", "03:03", "3:3/3");
const qwk::Message kEvansMsg = Msg("EVE EVANS", "ALL", "06-06-94", "06:06", "4:4/4");

void WritePacket(const TempDir& dir, const std::vector<qwk::Message>& messages,
                 const std::string& moreConfig = "") {
  WriteFileBytes(dir / "TEST.QWK", qwk::BuildMessagesDat(messages));
  WriteFileBytes(dir / "KESTRAN.CFG", kConfig + moreConfig);
}

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

mode_t PermissionBits(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string LinkText(const std::string& path) {
  char target[4096];
  const ssize_t length = readlink(path.c_str(), target, sizeof target);
  return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

// Runs the packet of the messages over the old database (none when it is empty and `noDatabase`)
// and checks the run whole: the console after its first line, an empty standard error, status 0,
// the new database (header of an updated file, then the person lines given, each with its line
// end) and nothing left but the configuration and the database.
void ExpectMerge(const std::vector<qwk::Message>& messages, const std::string& oldDatabase,
                 const std::string& console, const std::string& personLines,
                 bool noDatabase = false) {
  TempDir dir;
  WritePacket(dir, messages);
  if (!noDatabase) WriteOldDatabase(dir / "KESTRAN.TXT", oldDatabase);
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kConsoleStart + console)
                .Database(DatabaseHeader(false) + personLines)
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
}

// ---------------------------------------------------------------------------------------------
// No database yet

TEST(DatabaseFile, NoDatabaseCreatesOneWithThePeopleInPersonOrder) {
  TempDir dir;
  WritePacket(dir, {Msg("CAROL CLARK", "ALL", "01-15-94", "12:30", "2:2/2"),
                    Msg("ALICE ADAMS", "SYSOP", "02-01-94", "09:00", "1:1/1"),
                    Msg("BOB BAKER", "ALL", "03-10-95", "23:59", "1:2/2")});
  const mode_t savedMask = umask(027);
  const RunResult result = RunKestranIn(dir.path, {"TEST"});
  umask(savedMask);

  // No old database: nothing called KESTRAN.TMP to delete, and no temporary file left.
  ExpectRun(
      dir, result,
      Expect(kConsoleStart + "...\n" + kSaving + "\aFound 3 people to add" + kNotFound +
             "Found 3 messages with addresses, 0 messages without  ( 100 % success )\n"
             " 3 new entries were added to the database   (total 3 entries)\n"
             "\n")
          .Database(DatabaseHeader(true) +
                    "1:1/1           * Adams, Alice             02-01-94 09:00     1     1\r\n"
                    "1:2/2             Baker, Bob               03-10-95 23:59     1      \r\n"
                    "2:2/2             Clark, Carol             01-15-94 12:30     1      \r\n")
          .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
  // A new database gets the usual permission bits, not those of a private temporary file.
  EXPECT_EQ(PermissionBits(dir / "KESTRAN.TXT"), 0640u);
}

TEST(DatabaseFile, TitleLineCarriesTheTimeBeforeTheDate) {
  TempDir dir;
  WritePacket(dir, {kBakerMsg});
  ASSERT_EQ(RunKestranIn(dir.path, {"TEST"}).status, 0);
  const std::string database = ReadFileBytes(dir / "KESTRAN.TXT");
  const std::string title = database.substr(0, database.find("\r\n"));
  ASSERT_EQ(title.size(), 54u) << title;
  EXPECT_EQ(title.substr(0, 35), "Kestran by JNX v1.3:  file created ");
  const std::string stamp = title.substr(35);  // HH:MM:SS MM-DD-YYYY
  for (std::size_t i : {0U, 1U, 3U, 4U, 6U, 7U, 9U, 10U, 12U, 13U, 15U, 16U, 17U, 18U}) {
    EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
  }
  EXPECT_EQ(std::string() + stamp[2] + stamp[5] + stamp[8] + stamp[11] + stamp[14], ":: --")
      << stamp;
}

// ---------------------------------------------------------------------------------------------
// Merging into an old database

// The old database holds Adams (odd spacing) and Clark; the packet brings Baker and Clark twice.
std::string AdamsClarkDatabase(const std::string& lineEnd) {
  return kOldTitle + lineEnd + lineEnd + kHeading + lineEnd + kOddAdams + lineEnd + kOldClark +
         lineEnd;
}

const std::string kAdamsBakerClarkOut =
    kConsoleStart + "...\n" + kSaving + "Found 2 people to add" + kToDatabase +
    "Found 3 messages with addresses, 0 messages without  ( 100 % success )\n"
    "1 new entry was added to the database   (total 3 entries)\n"
    "\n";
const std::string kAdamsBakerClarkFile =
    DatabaseHeader(false) + kOddAdams + "\r\n" + kNewBaker + kMergedClark;

void ExpectAdamsBakerClarkMerge(const std::string& oldDatabase, const std::string& err = "") {
  TempDir dir;
  WritePacket(dir, {kClarkMsg1, kBakerMsg, kClarkMsg2});
  WriteOldDatabase(dir / "KESTRAN.TXT", oldDatabase);
  // KESTRAN.TMP and MESSAGES.DAT deleted by the clean-up, no temporary file left.
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kAdamsBakerClarkOut)
                .Err(err, 0)
                .Database(kAdamsBakerClarkFile)
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
}

// Adams copied byte for byte, Baker new, Clark merged: counts summed (a blank YOUR taking 2 and the
// marker), the newer date-time of the table.
TEST(DatabaseFile, MergesOldLinesWithTheTable) {
  ExpectAdamsBakerClarkMerge(AdamsClarkDatabase("\r\n"));
}

// A database saved by a Linux editor (line feeds), or by an old one (carriage returns), is merged
// exactly like its CR LF twin, and is written back with CR LF.
TEST(DatabaseFile, OldLineEndsOfEveryKindMergeAlike) {
  const std::string crlf = AdamsClarkDatabase("\r\n");
  struct Case {
    const char* name;
    std::string bytes;
    std::string err = "";
  };
  const std::vector<Case> cases = {
      {"line feeds", AdamsClarkDatabase("\n")},
      {"carriage returns", AdamsClarkDatabase("\r")},
      {"no line end after the last line", crlf.substr(0, crlf.size() - 2)},
      {"line feeds, no line end after the last line",
       AdamsClarkDatabase("\n").substr(0, AdamsClarkDatabase("\n").size() - 1)},
      {"a Ctrl-Z at the very end ends the file", crlf + "\x1a"},
      {"Ctrl-Z and line ends at the end", crlf + "\x1a\r\n\x1a\x1a"},
      {"NUL bytes are dropped",
       kOldTitle + "\r\n\r\n" + kHeading + "\r\n" + kOddAdams + "\r\n" + "2:2/2" +
           std::string(2, '\0') + "             Clark, Carol" + std::string(1, '\0') +
           "             03-01-94 08:00     4      \r\n",
       "kestran: warning: KESTRAN.TXT:5: NUL bytes dropped from the line: 2:2/2             Clark, "
       "Carol             03-01-94 08:00     4      \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectAdamsBakerClarkMerge(c.bytes, c.err);
  }
}

// Which date-time a merged line keeps: the table's only when its stamp is strictly greater.
TEST(DatabaseFile, MergedLineKeepsTheNewerDateTime) {
  struct Case {
    const char* name;
    std::string oldDateTime;  // as it stands in the old line: "MM-DD-YY HH:MM"
    std::string packetDate;
    std::string packetTime;
    std::string writtenDateTime;
  };
  const std::vector<Case> cases = {
      {"table older", "03-01-94 08:00", "02-28-94", "23:59", "03-01-94 08:00"},
      {"same date-time", "03-01-94 08:00", "03-01-94", "08:00", "03-01-94 08:00"},
      {"same stamp, other separators", "03/01/94 08.00", "03-01-94", "08:00", "03/01/94 08.00"},
      {"table newer by a minute", "03-01-94 08:00", "03-01-94", "08:01", "03-01-94 08:01"},
      {"year 00 after year 99", "12-31-99 23:59", "01-01-00", "00:00", "01-01-00 00:00"},
      {"year 99 before year 00", "01-01-00 00:00", "12-31-99", "23:59", "01-01-00 00:00"},
      {"year 49 after year 50", "01-01-50 00:00", "12-31-49", "23:59", "12-31-49 23:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A message to all (YOUR 0 from the table) merged into a line with YOUR 3.
    ExpectMerge(
        {Msg("CAROL CLARK", "ALL", c.packetDate, c.packetTime, "2:2/2")},
        kOldHeader + "2:2/2           * Clark, Carol             " + c.oldDateTime +
            "     4     3\r\n",
        ".\n" + kSaving + "Found 1 people to add" + kToDatabase +
            "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
            "No new entries were added to the database   (total 1 entries)\n"
            "\n",
        "2:2/2           * Clark, Carol             " + c.writtenDateTime + "     5     3\r\n");
  }
}

// A merged line is rebuilt in the database's layout, whatever the spacing of the old line was; the
// old line's marker columns are not read.
TEST(DatabaseFile, MergedLineIsRebuiltInTheLayout) {
  struct Case {
    const char* name;
    std::string oldClark;
    qwk::Message clarkMessage;
    std::string mergedLine;
  };
  const std::vector<Case> cases = {
      {"blanks inside the columns, a YOUR of 2.5 (read as 2), text after column 69",
       " 2:2/2          ?? Clark, Carol            03-01-94x08:004       2.5    junk",
       Msg("CAROL CLARK", "SYSOP", "05-01-94", "09:15", "2:2/2"),
       "2:2/2           * Clark, Carol             05-01-94 09:15     5     3\r\n"},
      {"a line of 60 characters", "2:2/2             Clark, Carol             03-01-94 08:00  7",
       Msg("CAROL CLARK", "ALL", "02-01-94", "08:00", "2:2/2"),
       "2:2/2             Clark, Carol             03-01-94 08:00     8      \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMerge({c.clarkMessage}, kOldHeader + c.oldClark + "\r\n" + kOldDavis + "\r\n",
                ".\n" + kSaving + "Found 1 people to add" + kToDatabase +
                    "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
                    "No new entries were added to the database   (total 2 entries)\n"
                    "\n",
                c.mergedLine + kOldDavis + "\r\n");
  }
}

// Where the table's people land among the old lines.
TEST(DatabaseFile, TablePeopleLandBeforeTheFirstOldLineNotSortingBeforeThem) {
  struct Case {
    const char* name;
    std::vector<std::string> oldLines;
    std::vector<qwk::Message> messages;
    std::string consoleSave;  // from the "Found" line of the save to the end of the summary
    std::string personLines;
  };
  const std::string kSmithOld =
      "1:20/1            Smith, John              01-01-94 01:01     2      ";
  const std::vector<Case> cases = {
      {"table people after every old line",
       {kOddAdams, kOldBaker},
       {kEvansMsg, kDavisMsg},
       "Found 2 people to add" + kToDatabase +
           "Found 2 messages with addresses, 0 messages without  ( 100 % success )\n"
           " 2 new entries were added to the database   (total 4 entries)\n",
       kOddAdams + "\r\n" + kOldBaker + "\r\n" +
           "3:3/3             Davis, Dave              03-03-94 03:03     1      \r\n"
           "4:4/4             Evans, Eve               06-06-94 06:06     1      \r\n"},
      {"old lines after every table person",
       {kOldClark, kOldDavis},
       {kBakerMsg, kAdamsMsg},
       "Found 2 people to add" + kToDatabase +
           "Found 2 messages with addresses, 0 messages without  ( 100 % success )\n"
           " 2 new entries were added to the database   (total 4 entries)\n",
       "1:1/1             Adams, Alice             01-01-94 10:00     1      \r\n" + kNewBaker +
           kOldClark + "\r\n" + kOldDavis + "\r\n"},
      {"old lines out of order keep their order",
       {kOldBaker, kOldDavis, kOddAdams},
       {Msg("CAROL CLARK", "ALL", "03-01-94", "08:00", "2:2/2")},
       "Found 1 people to add" + kToDatabase +
           "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
           "1 new entry was added to the database   (total 4 entries)\n",
       kOldBaker + "\r\n" +
           "2:2/2             Clark, Carol             03-01-94 08:00     1      \r\n" + kOldDavis +
           "\r\n" + kOddAdams + "\r\n"},
      // Same name, three addresses: ordered by the address text (10:1/1, 1:2/3, 1:20/1).
      {"same name at other addresses",
       {kSmithOld},
       {Msg("JOHN SMITH", "ALL", "04-04-94", "04:04", "1:20/1"),
        Msg("JOHN SMITH", "ALL", "04-04-94", "04:04", "1:2/3"),
        Msg("JOHN SMITH", "ALL", "04-04-94", "04:04", "10:1/1")},
       "Found 3 people to add" + kToDatabase +
           "Found 3 messages with addresses, 0 messages without  ( 100 % success )\n"
           " 2 new entries were added to the database   (total 3 entries)\n",
       "10:1/1            Smith, John              04-04-94 04:04     1      \r\n"
       "1:2/3             Smith, John              04-04-94 04:04     1      \r\n"
       "1:20/1            Smith, John              04-04-94 04:04     3      \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMerge(c.messages, kOldHeader + Lines(c.oldLines),
                std::string(c.messages.size(), '.') + "\n" + kSaving + c.consoleSave + "\n",
                c.personLines);
  }
}

// ---------------------------------------------------------------------------------------------
// The header check of the old database

TEST(DatabaseFile, HeadingFirstDatabaseIsUpgradedWithATitleLine) {
  struct Case {
    const char* name;
    std::string oldDatabase;
    std::string summary;
    std::string personLines;
  };
  const std::vector<Case> cases = {
      {"heading and a person line", kHeading + "\r\n" + kOldClark + "\r\n",
       "1 new entry was added to the database   (total 2 entries)\n",
       kNewBaker + kOldClark + "\r\n"},
      {"the heading alone, without a line end", kHeading,
       "1 new entry was added to the database   (total 1 entries)\n", kNewBaker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMerge({kBakerMsg}, c.oldDatabase,
                ".\n" + kSaving + "Found 1 people to add" + kToDatabase +
                    "Updating old database to Kestran v1.3 format...\n"
                    "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n" +
                    c.summary + "\n",
                c.personLines);
  }
}

// Anything else than a title line or the heading gets the warning with the line shown, and the
// bell; the merge goes on. The title line, the empty line after it and the heading never reach the
// new file; every other line the header check read is a person line, merged in its place.
TEST(DatabaseFile, UnknownHeaderGivesTheWarningAndTheMergeGoesOn) {
  struct Case {
    const char* name;
    std::string oldDatabase;
    std::string shownLine;
    std::string summary;
    std::string personLines;
  };
  const std::vector<Case> cases = {
      // The line stays in its place: its name (columns 19-43, "Fox Hole BBS") sorts after the
      // table's people, so they come before it and the old Clark line after it is copied.
      {"some other first line", "Phone list of the Fox Hole BBS\r\n" + kOldClark + "\r\n",
       "Phone list of the Fox Hole BBS",
       " 2 new entries were added to the database   (total 4 entries)\n",
       kNewBaker + kNewClark + "Phone list of the Fox Hole BBS\r\n" + kOldClark + "\r\n"},
      // A file of person lines without any header: its first line is shown as the header, and
      // merged as the person line it is.
      {"a person line first", kOldClark + "\r\n" + kOldDavis + "\r\n", kOldClark,
       "1 new entry was added to the database   (total 3 entries)\n",
       kNewBaker + kMergedClark + kOldDavis + "\r\n"},
      // A title line, then the heading where the empty line should be: the third line is kept.
      {"title line whose third line is not the heading",
       "Kestran by JNX v1.2:  file updated 10:00:00 01-01-1995\r\n" + kHeading + "\r\n" +
           "ADDRESS    NAME    DATE    TIME\r\n" + kOldClark + "\r\n",
       "ADDRESS    NAME    DATE    TIME",
       " 2 new entries were added to the database   (total 4 entries)\n",
       kNewBaker + kNewClark + "ADDRESS    NAME    DATE    TIME\r\n" + kOldClark + "\r\n"},
      // The empty third line is a line of the file too: it sorts first, as a blank name.
      {"the bare title prefix", "Kestran by JNX v\r\n\r\n\r\n" + kOldClark + "\r\n", "",
       "1 new entry was added to the database   (total 3 entries)\n",
       "\r\n" + kNewBaker + kMergedClark},
      // A title line followed by person lines at once: both lines the check read are kept.
      {"a title line without the empty line and the heading",
       kOldTitle + "\r\n" + kOldClark + "\r\n" + kOldDavis + "\r\n", kOldDavis,
       "1 new entry was added to the database   (total 3 entries)\n",
       kNewBaker + kMergedClark + kOldDavis + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMerge({kClarkMsg1, kBakerMsg, kClarkMsg2}, c.oldDatabase,
                "...\n" + kSaving + "Found 2 people to add" + kToDatabase +
                    "Warning: KESTRAN.TXT may not be a database file!\n"
                    "File header line was:\n" +
                    c.shownLine + "\n" +
                    "\aFound 3 messages with addresses, 0 messages without  ( 100 % success )\n" +
                    c.summary + "\n",
                c.personLines);
  }
}

// An old database too short for its header check: the run stops, the database stays as it was.
TEST(DatabaseFile, OldDatabaseEndingInsideTheHeaderStopsTheRun) {
  struct Case {
    const char* name;
    std::string oldDatabase;
  };
  const std::vector<Case> cases = {
      {"empty file", ""},
      {"a Ctrl-Z alone", "\x1a"},
      {"title line and empty line only", kOldTitle + "\r\n\r\n"},
      {"title line only, no line end", kOldTitle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WritePacket(dir, {kBakerMsg});
    WriteOldDatabase(dir / "KESTRAN.TXT", c.oldDatabase);
    // No clean-up after a stop: the old copy and the message file stay; no temporary file is left.
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kConsoleStart + ".\n" + kSaving + "Found 1 people to add" + kToDatabase)
                  .Err("kestran: Input past end of file: KESTRAN.TMP\n")
                  .Database(c.oldDatabase)
                  .Left({"KESTRAN.CFG", "KESTRAN.TMP", "KESTRAN.TXT", "KESTRAN.TXT.seen",
                         "MESSAGES.DAT"}));
    EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TMP"), c.oldDatabase);
  }
}

// ---------------------------------------------------------------------------------------------
// More than 500 people: several saves in one run

std::string SenderLine(int n, const std::string& dateTime, int msgs) {
  char address[32];
  char name[32];
  std::snprintf(address, sizeof address, "1:100/%d", n);
  std::snprintf(name, sizeof name, "Sender%03d", n);
  std::string line = address;
  line.resize(18, ' ');
  line += name;
  line.resize(43, ' ');
  line += dateTime + "     " + std::to_string(msgs) + "      \r\n";
  return line;
}

TEST(DatabaseFile, MoreThan500PeopleSaveSeveralTimesAndCountEachNewPersonOnce) {
  // Sender 1 writes first and last: once before the save at 500 people, once after it.
  std::vector<qwk::Message> messages;
  for (int n = 1; n <= 600; ++n) {
    char from[32];
    std::snprintf(from, sizeof from, "SENDER%03d", n);
    messages.push_back(Msg(from, "ALL", "01-15-94", "12:30", "1:100/" + std::to_string(n)));
  }
  messages.push_back(Msg("SENDER001", "ALL", "02-20-94", "08:00", "1:100/1"));

  std::string senderLines = SenderLine(1, "02-20-94 08:00", 2);
  for (int n = 2; n <= 600; ++n) senderLines += SenderLine(n, "01-15-94 12:30", 1);
  ASSERT_EQ(senderLines.substr(0, 71),
            "1:100/1           Sender001                02-20-94 08:00     2      \r\n");
  ASSERT_EQ(senderLines.substr(senderLines.size() - 71),
            "1:100/600         Sender600                01-15-94 12:30     1      \r\n");

  const std::string kAaron =
      "1:1/1           * Aaron, Zed               01-01-90 00:00     9     9";
  struct Case {
    const char* name;
    bool oldDatabase;
    std::string firstSave;
    std::string summary;
    std::string personLines;
  };
  const std::vector<Case> cases = {
      {"no database at first", false,
       "\aFound 500 people to add... Database not found!\n"
       "Creating new database file KESTRAN.TXT...\n",
       " 600 new entries were added to the database   (total 600 entries)\n", senderLines},
      {"an old database with one other person", true, "Found 500 people to add" + kToDatabase,
       " 600 new entries were added to the database   (total 601 entries)\n",
       kAaron + "\r\n" + senderLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMerge(messages, kOldHeader + kAaron + "\r\n",
                std::string(500, '.') + "\n" + kSaving + c.firstSave + std::string(101, '.') +
                    "\n" + kSaving + "Found 101 people to add" + kToDatabase +
                    "Found 601 messages with addresses, 0 messages without  ( 100 % success )\n" +
                    c.summary + "\n",
                c.personLines, !c.oldDatabase);
  }
}

// ---------------------------------------------------------------------------------------------
// Stops during a save leave the database as it was

TEST(DatabaseFile, BadDateTimeMetInAMergeStopsAndLeavesTheDatabaseUnchanged) {
  struct Case {
    const char* name;
    std::string oldClark;
    qwk::Message clarkMessage;
    std::string message;
    std::string errorLine;
  };
  const std::vector<Case> cases = {
      {"month 13 in a line of the database",
       "2:2/2             Clark, Carol             13-01-94 10:00     4      ",
       Msg("CAROL CLARK", "ALL", "03-01-94", "08:00", "2:2/2"),
       "ERROR:  Bad month in date, value = 13 \n",
       "kestran: bad date-time \"13-01-9410:00\" of Clark, Carol (2:2/2), in a line of the "
       "database\n"},
      {"hour 25 in a message of the packet", kOldClark,
       Msg("CAROL CLARK", "ALL", "03-01-94", "25:00", "2:2/2"),
       "ERROR:  Bad hour in time, value = 25 \n",
       "kestran: bad date-time \"03-01-9425:00\" of Clark, Carol (2:2/2), in a message of the "
       "packet\n"},
      // The table person's date-time is looked at before the old line's.
      {"both bad: the packet's is met first",
       "2:2/2             Clark, Carol             13-01-94 10:00     4      ",
       Msg("CAROL CLARK", "ALL", "03-00-94", "08:00", "2:2/2"),
       "ERROR:  Bad day in date, value = 0 \n",
       "kestran: bad date-time \"03-00-9408:00\" of Clark, Carol (2:2/2), in a message of the "
       "packet\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Baker is written to the new file before Clark's merge stops the run.
    WritePacket(dir, {kBakerMsg, c.clarkMessage});
    const std::string oldDatabase = kOldHeader + Lines({kOddAdams, c.oldClark, kOldDavis});
    WriteOldDatabase(dir / "KESTRAN.TXT", oldDatabase);
    ExpectRun(
        dir, RunKestranIn(dir.path, {"TEST"}),
        Expect(kConsoleStart + "..\n" + kSaving + "Found 2 people to add" + kToDatabase + c.message)
            .Err(c.errorLine)
            .Database(oldDatabase)
            .Left(
                {"KESTRAN.CFG", "KESTRAN.TMP", "KESTRAN.TXT", "KESTRAN.TXT.seen", "MESSAGES.DAT"}));
    EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TMP"), oldDatabase);
  }
}

// A database that exists but cannot be read is never replaced by a new one.
// A database path that is no plain file stops the run at once (a FIFO without waiting for a
// writer); what lies there is left as it is.
TEST(DatabaseFile, DatabasePathThatIsNoFileStopsTheRun) {
  struct Case {
    const char* name;
    bool directory;  // otherwise a FIFO
  };
  for (const Case& c : {Case{"a directory", true}, Case{"a FIFO", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WritePacket(dir, {kBakerMsg});
    if (c.directory) {
      ASSERT_EQ(mkdir((dir / "KESTRAN.TXT").c_str(), 0755), 0);
      WriteFileBytes(dir / "KESTRAN.TXT/inside.txt", "keep me\r\n");
    } else {
      ASSERT_EQ(mkfifo((dir / "KESTRAN.TXT").c_str(), 0644), 0);
    }
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kConsoleStart + ".\n" + kSaving)
                  .Err("kestran: Path/File access error: KESTRAN.TXT\n")
                  .Left({"KESTRAN.CFG", "KESTRAN.TXT", "MESSAGES.DAT"}));
    if (c.directory) {
      EXPECT_EQ(DirectoryEntries(dir / "KESTRAN.TXT"), (Entries{"inside.txt"}));
      EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT/inside.txt"), "keep me\r\n");
    }
  }
}

TEST(DatabaseFile, DatabaseThatIsTheWorkFileIsNeverDeleted) {
  // The clean-up deletes the old copy KESTRAN.TMP; a database of that very name is refused before
  // the unpacking instead, whether the file is there yet or not, and also through a link.
  struct Case {
    const char* name;
    std::string config;
    bool databaseThere;  // KESTRAN.TMP (work/KESTRAN.TMP with a work directory) holds a database
    bool link;           // KESTRAN.TXT is a symbolic link to it
    std::string err;
    Entries left;
  };
  const std::string refused =
      "kestran: Bad file name: KESTRAN.TMP (the database cannot be the work "
      "file KESTRAN.TMP)\n";
  const std::vector<Case> cases = {
      {"there",
       "DATABASE=\"KESTRAN.TMP\"\r\n",
       true,
       false,
       refused,
       {"KESTRAN.CFG", "KESTRAN.TMP", "KESTRAN.TMP.seen"}},
      {"not there yet", "DATABASE=\"KESTRAN.TMP\"\r\n", false, false, refused, {"KESTRAN.CFG"}},
      // The old copy in any letter case, the lock file and a name of a work file, which runs
      // remove, open or replace by name.
      {"in lower case",
       "DATABASE=\"kestran.tmp\"\r\n",
       false,
       false,
       "kestran: Bad file name: kestran.tmp (the database cannot be the work file KESTRAN.TMP)\n",
       {"KESTRAN.CFG"}},
      {"the lock file",
       "DATABASE=\".Kestran.Lock\"\r\n",
       false,
       false,
       "kestran: Bad file name: .Kestran.Lock (the database cannot be the lock file "
       ".kestran.lock)\n",
       {"KESTRAN.CFG"}},
      {"a work file's name",
       "DATABASE=\".KESTRAN.TXT.new-a1B2c3\"\r\n",
       false,
       false,
       "kestran: Bad file name: .KESTRAN.TXT.new-a1B2c3 (the database cannot be named as a work "
       "file .NAME.new-XXXXXX)\n",
       {"KESTRAN.CFG"}},
      {"in the work directory, not there yet",
       "WORKDIR=\"work\"\r\nDATABASE=\"work/KESTRAN.TMP\"\r\n",
       false,
       false,
       "kestran: Bad file name: work/KESTRAN.TMP (the database cannot be the work file "
       "work/KESTRAN.TMP)\n",
       {"KESTRAN.CFG", "work"}},
      {"through a link",
       "",
       true,
       true,
       "kestran: Bad file name: KESTRAN.TXT (the database cannot be the work file KESTRAN.TMP)\n",
       {"KESTRAN.CFG", "KESTRAN.TMP", "KESTRAN.TMP.seen", "KESTRAN.TXT"}},
      {"through a link, not there yet",
       "",
       false,
       true,
       "kestran: Bad file name: KESTRAN.TXT (the database cannot be the work file KESTRAN.TMP)\n",
       {"KESTRAN.CFG", "KESTRAN.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WritePacket(dir, {kBakerMsg}, c.config);
    if (c.config.find("WORKDIR") != std::string::npos) {
      ASSERT_EQ(mkdir((dir / "work").c_str(), 0755), 0);
    }
    const std::string database = kOldHeader + kOldClark + "\r\n";
    if (c.databaseThere) WriteOldDatabase(dir / "KESTRAN.TMP", database);
    if (c.link) {
      ASSERT_EQ(symlink("KESTRAN.TMP", (dir / "KESTRAN.TXT").c_str()), 0);
    }
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}), Expect(kConsoleStart).Err(c.err).Left(c.left));
    if (c.databaseThere) {
      EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TMP"), database);
    }
  }
}

TEST(DatabaseFile, UnreadableDatabaseStopsWithPermissionDenied) {
  TempDir dir;
  WritePacket(dir, {kBakerMsg});
  const std::string oldDatabase = kOldHeader + kOldClark + "\r\n";
  WriteOldDatabase(dir / "KESTRAN.TXT", oldDatabase);
  ASSERT_EQ(chmod((dir / "KESTRAN.TXT").c_str(), 0), 0);

  RunResult result;
  if (geteuid() != 0) {
    result = RunKestranIn(dir.path, {"TEST"});
  } else {
    // Root reads any file: run the program as the unprivileged user "nobody" where that can be
    // done.
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);  // the unarchiver, run as nobody, writes there
    if (!RunKestranAsNobody(dir.path, "TEST", result)) {
      SKIP_OR_FAIL_IN_CI("cannot run as another user: " + result.err);
    }
  }
  ASSERT_EQ(chmod((dir / "KESTRAN.TXT").c_str(), 0644), 0);
  ExpectRun(dir, result,
            Expect(kConsoleStart + ".\n" + kSaving)
                .Err("kestran: Permission denied: KESTRAN.TXT\n")
                .Database(oldDatabase)
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "MESSAGES.DAT"}));
}

// Found before anything is unpacked, rather than by the save after the whole scan.
TEST(DatabaseFile, DatabaseInAMissingDirectoryStopsBeforeTheUnpacking) {
  for (const std::string database : {"sub/KESTRAN.TXT", "KESTRAN.CFG/below/KESTRAN.TXT"}) {
    SCOPED_TRACE(database);
    TempDir dir;
    WritePacket(dir, {kBakerMsg}, "DATABASE=\"" + database + "\"\r\n");
    const std::string directory = database.substr(0, database.rfind('/') + 1);
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kConsoleStart)
                  .Err("kestran: Path not found: " + directory +
                       " (the directory of the database " + database + ")\n")
                  .Left({"KESTRAN.CFG"}));
  }
}

// ---------------------------------------------------------------------------------------------
// What the replaced database keeps

TEST(DatabaseFile, ReplacedDatabaseKeepsItsPermissionBits) {
  for (const mode_t mode : {mode_t{0640}, mode_t{0444}, mode_t{0604}}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    WritePacket(dir, {kClarkMsg1, kBakerMsg, kClarkMsg2});
    WriteOldDatabase(dir / "KESTRAN.TXT", AdamsClarkDatabase("\r\n"));
    ASSERT_EQ(chmod((dir / "KESTRAN.TXT").c_str(), mode), 0);
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kAdamsBakerClarkOut)
                  .Database(kAdamsBakerClarkFile)
                  .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
    EXPECT_EQ(PermissionBits(dir / "KESTRAN.TXT"), mode);
  }
}

// A database that is a symbolic link (here to a link to the file) stays a link; the file at the end
// of the links is the one replaced, and the temporary file is made beside it.
TEST(DatabaseFile, SymbolicLinkStaysALinkAndItsTargetIsUpdated) {
  TempDir dir;
  WritePacket(dir, {kClarkMsg1, kBakerMsg, kClarkMsg2});
  ASSERT_EQ(mkdir((dir / "data").c_str(), 0755), 0);
  WriteOldDatabase(dir / "data/real.txt", AdamsClarkDatabase("\r\n"));
  ASSERT_EQ(symlink("real.txt", (dir / "data/link.txt").c_str()), 0);
  ASSERT_EQ(symlink("data/link.txt", (dir / "KESTRAN.TXT").c_str()), 0);
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kAdamsBakerClarkOut)
                .Database(kAdamsBakerClarkFile, "data/real.txt")
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "data"}));
  EXPECT_TRUE(IsSymbolicLink(dir / "KESTRAN.TXT"));
  EXPECT_EQ(LinkText(dir / "KESTRAN.TXT"), "data/link.txt");
  EXPECT_TRUE(IsSymbolicLink(dir / "data/link.txt"));
  EXPECT_EQ(LinkText(dir / "data/link.txt"), "real.txt");
  EXPECT_EQ(DirectoryEntries(dir / "data"), (Entries{"link.txt", "real.txt", "real.txt.seen"}));
}

// A link whose file is missing stays a link too: the new database is created where it points.
TEST(DatabaseFile, DanglingSymbolicLinkGetsItsFileCreated) {
  TempDir dir;
  WritePacket(dir, {kBakerMsg});
  ASSERT_EQ(mkdir((dir / "data").c_str(), 0755), 0);
  ASSERT_EQ(symlink("data/real.txt", (dir / "KESTRAN.TXT").c_str()), 0);
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kConsoleStart + ".\n" + kSaving + "\aFound 1 people to add" + kNotFound +
                   "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
                   "1 new entry was added to the database   (total 1 entries)\n"
                   "\n")
                .Database(DatabaseHeader(true) + kNewBaker, "data/real.txt")
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "data"}));
  EXPECT_TRUE(IsSymbolicLink(dir / "KESTRAN.TXT"));
  EXPECT_EQ(LinkText(dir / "KESTRAN.TXT"), "data/real.txt");
  EXPECT_EQ(DirectoryEntries(dir / "data"), (Entries{"real.txt", "real.txt.seen"}));
}

// The old copy KESTRAN.TMP is made in the work directory (replacing one left there by an earlier
// run) and deleted by the clean-up; the new database is written beside the database.
TEST(DatabaseFile, WorkDirectoryHoldsTheOldCopy) {
  TempDir dir;
  WritePacket(dir, {kClarkMsg1, kBakerMsg, kClarkMsg2},
              "WORKDIR=\"work\"\r\nDATABASE=\"data/base.txt\"\r\n");
  ASSERT_EQ(mkdir((dir / "work").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "data").c_str(), 0755), 0);
  WriteFileBytes(dir / "work/KESTRAN.TMP", "left by a run that stopped\r\n");
  WriteOldDatabase(dir / "data/base.txt", AdamsClarkDatabase("\r\n"));
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kConsoleStart + "...\n" + kSaving +
                   "Found 2 people to add to database file data/base.txt...\n"
                   "Found 3 messages with addresses, 0 messages without  ( 100 % success )\n"
                   "1 new entry was added to the database   (total 3 entries)\n"
                   "\n")
                .Database(kAdamsBakerClarkFile, "data/base.txt")
                .Left({"KESTRAN.CFG", "data", "work"}));
  EXPECT_EQ(DirectoryEntries(dir / "data"), (Entries{"base.txt", "base.txt.seen"}));
  EXPECT_EQ(DirectoryEntries(dir / "work"), Entries{});
}

// The old copy on another file system than the database: it is a copy then, not a second name.
TEST(DatabaseFile, WorkDirectoryOnAnotherFileSystemGetsACopy) {
  TempDir dir;
  struct stat here {};
  struct stat shm {};
  if (stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode) || stat(dir.path.c_str(), &here) != 0 ||
      here.st_dev == shm.st_dev) {
    SKIP_OR_FAIL_IN_CI("no second file system at /dev/shm");
  }
  char pattern[] = "/dev/shm/kestran-work-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string work = pattern;
  WritePacket(dir, {kClarkMsg1, kBakerMsg, kClarkMsg2}, "WORKDIR=\"" + work + "\"\r\n");
  WriteOldDatabase(dir / "KESTRAN.TXT", AdamsClarkDatabase("\r\n"));
  ASSERT_EQ(chmod((dir / "KESTRAN.TXT").c_str(), 0640), 0);
  const RunResult result = RunKestranIn(dir.path, {"TEST"});
  const Entries workEntries = DirectoryEntries(work);
  for (const std::string& name : workEntries) unlink((work + "/" + name).c_str());
  rmdir(work.c_str());
  ExpectRun(dir, result,
            Expect(kAdamsBakerClarkOut)
                .Database(kAdamsBakerClarkFile)
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
  EXPECT_EQ(PermissionBits(dir / "KESTRAN.TXT"), 0640u);
  EXPECT_EQ(workEntries, Entries{});
}

// The text "MOVE " + database + " " + work directory + "KESTRAN.TMP" may have 124 characters; with
// one more the run stops before anything is linked or written. Without a database there is no move.
TEST(DatabaseFile, MoveTextOver124CharactersStopsTheSave) {
  const std::string fits(95, 'd');  // "MOVE " + 95 + "/KESTRAN.TXT" + " KESTRAN.TMP" = 124
  const std::string tooLong(96, 'd');
  {
    SCOPED_TRACE("124 characters");
    TempDir dir;
    WritePacket(dir, {kClarkMsg1, kBakerMsg, kClarkMsg2},
                "DATABASE=\"" + fits + "/KESTRAN.TXT\"\r\n");
    ASSERT_EQ(mkdir((dir / fits).c_str(), 0755), 0);
    WriteOldDatabase(dir / (fits + "/KESTRAN.TXT"), AdamsClarkDatabase("\r\n"));
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kConsoleStart + "...\n" + kSaving + "Found 2 people to add to database file " +
                     fits + "/KESTRAN.TXT...\n" +
                     "Found 3 messages with addresses, 0 messages without  ( 100 % success )\n"
                     "1 new entry was added to the database   (total 3 entries)\n"
                     "\n")
                  .Database(kAdamsBakerClarkFile, fits + "/KESTRAN.TXT")
                  .Left({"KESTRAN.CFG", fits}));
  }
  {
    SCOPED_TRACE("125 characters");
    TempDir dir;
    WritePacket(dir, {kBakerMsg}, "DATABASE=\"" + tooLong + "/KESTRAN.TXT\"\r\n");
    ASSERT_EQ(mkdir((dir / tooLong).c_str(), 0755), 0);
    const std::string oldDatabase = AdamsClarkDatabase("\r\n");
    WriteOldDatabase(dir / (tooLong + "/KESTRAN.TXT"), oldDatabase);
    ExpectRun(
        dir, RunKestranIn(dir.path, {"TEST"}),
        Expect(kConsoleStart + ".\n" + kSaving)
            .Err("kestran: Illegal function call: MOVE " + tooLong + "/KESTRAN.TXT KESTRAN.TMP\n")
            .Database(oldDatabase, tooLong + "/KESTRAN.TXT")
            .Left({"KESTRAN.CFG", "MESSAGES.DAT", tooLong}));
    EXPECT_EQ(DirectoryEntries(dir / tooLong), (Entries{"KESTRAN.TXT", "KESTRAN.TXT.seen"}));
  }
  {
    SCOPED_TRACE("125 characters, no database");
    TempDir dir;
    WritePacket(dir, {kBakerMsg}, "DATABASE=\"" + tooLong + "/KESTRAN.TXT\"\r\n");
    ASSERT_EQ(mkdir((dir / tooLong).c_str(), 0755), 0);
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kConsoleStart + ".\n" + kSaving +
                     "\aFound 1 people to add... Database not found!\n"
                     "Creating new database file " +
                     tooLong + "/KESTRAN.TXT...\n" +
                     "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
                     "1 new entry was added to the database   (total 1 entries)\n"
                     "\n")
                  .Database(DatabaseHeader(true) + kNewBaker, tooLong + "/KESTRAN.TXT"));
    EXPECT_EQ(DirectoryEntries(dir / tooLong), (Entries{"KESTRAN.TXT", "KESTRAN.TXT.seen"}));
  }
}

// With the default DATABASE, a database whose name differs only in letter case is found, read and
// replaced under its own name; the console still names KESTRAN.TXT.
TEST(DatabaseFile, DatabaseOfAnotherLetterCaseIsFoundAndReplaced) {
  const std::string kUntouched = "not the database\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> others;  // files that must stay as they are
    std::string database;             // the file that is read and replaced
  };
  const std::vector<Case> cases = {
      {"lower case", {}, "kestran.txt"},
      {"first case variant in byte order", {"kestran.txt"}, "Kestran.txt"},
      {"the exact name first", {"Kestran.txt", "kestran.txt"}, "KESTRAN.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WritePacket(dir, {kClarkMsg1, kBakerMsg, kClarkMsg2});
    WriteOldDatabase(dir / c.database, AdamsClarkDatabase("\r\n"));
    for (const std::string& other : c.others) WriteFileBytes(dir / other, kUntouched);
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kAdamsBakerClarkOut).Database(kAdamsBakerClarkFile, c.database));
    Entries expected{"KESTRAN.CFG", c.database, c.database + ".seen"};
    expected.insert(expected.end(), c.others.begin(), c.others.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntriesBesideThePacket(dir.path), expected);
    for (const std::string& other : c.others) EXPECT_EQ(ReadFileBytes(dir / other), kUntouched);
  }
}

}  // namespace
