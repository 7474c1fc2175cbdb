// Run control end to end: the real kestran on real ZIP packets, unpacked by the default unarchiver
// (Info-ZIP's `unzip -o -C`, as no PKUNZIP.EXE is on PATH) or by a script of the test; the command
// line, KESTRAN.CFG, the work directory and the clean-up. Every test compares the whole console
// output, standard error, the exit status, the whole database and the files left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qwk_writer.h"
#include "test_support.h"

namespace {

using Entries = std::vector<std::string>;

const std::string kReading = "Reading configuration file...\n";

// What unzip writes while it takes messages.dat out of the archive named as it was given.
std::string Unzipped(const std::string& archive) {
  return "Archive:  " + archive + "\n  inflating: messages.dat            \n";
}

void MakeDir(const std::string& path) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// A real ZIP archive at `archive` that holds the bytes as its one member `member`.
void WriteZip(const std::string& archive, const std::string& bytes,
              const std::string& member = "messages.dat") {
  TempDir stage;
  WriteFileBytes(stage / member, bytes);
  ASSERT_EQ(RunShellIn(stage.path, "zip -q -X packet.zip " + member), 0);
  WriteFileBytes(archive, ReadFileBytes(stage / "packet.zip"));
}

qwk::Message MailWithoutAddress(const std::string& from) {
  qwk::Message message;
  message.from = from;
  message.text = "No address in this one.\n--- none\n";
  return message;
}

// Three messages: two senders with an address (one to ALL, one to KEN DOE), one without.
std::string StandardPacket() {
  return qwk::BuildMessagesDat(
      {qwk::FidoMessage("John Smith", "ALL", "2:5020/1.5"),
       qwk::FidoMessage("ann lee", "KEN DOE", "1:234/567", "03-14-95", "21:07"),
       MailWithoutAddress("Bob Kay")});
}

const std::string kLee = "1:234/567         Lee, Ann                 03-14-95 21:07     1      ";
const std::string kSmith = "2:5020/1.5      * Smith, John              01-15-94 12:30     1     1";
const std::string kLeeTwice =
    "1:234/567         Lee, Ann                 03-14-95 21:07     2      ";
const std::string kSmithTwice =
    "2:5020/1.5      * Smith, John              01-15-94 12:30     2     2";

const std::string kStandardDatabase = DatabaseHeader(true) + kLee + "\r\n" + kSmith + "\r\n";
const std::string kStandardDatabaseTwice =
    DatabaseHeader(false) + kLeeTwice + "\r\n" + kSmithTwice + "\r\n";

// The scan of the standard packet into a database that is not there yet, and the run's end.
std::string NewDatabaseScan(const std::string& database) {
  return "..?\n"
         "Saving new entries to disk!\n"
         "\aFound 2 people to add... Database not found!\n"
         "Creating new database file " +
         database +
         "...\n"
         "Found 2 messages with addresses, 1 messages without  ( 66 % success )\n"
         " 2 new entries were added to the database   (total 2 entries)\n"
         "\n";
}

// The scan of the standard packet into the database that its first run made, and the run's end.
std::string UpdateScan(const std::string& database) {
  return "..?\n"
         "Saving new entries to disk!\n"
         "Found 2 people to add to database file " +
         database +
         "...\n"
         "Found 2 messages with addresses, 1 messages without  ( 66 % success )\n"
         "No new entries were added to the database   (total 2 entries)\n"
         "\n";
}

const std::string kEmptyScan =
    "\n"
    "Found 0 messages with addresses, 0 messages without  ( 0 % success )\n"
    "No new entries were added to the database   (total 0 entries)\n"
    "\n";

// KESTRAN.CFG and mybbs.qwk holding messages.dat with the standard packet.
void StandardSetup(const TempDir& dir, const std::string& config) {
  WriteFileBytes(dir / "KESTRAN.CFG", config);
  WriteZip(dir / "mybbs.qwk", StandardPacket());
}

TEST(RunControl, LowerCaseFileNamesAreFound) {
  TempDir dir;
  WriteFileBytes(dir / "kestran.cfg", "; all settings at their defaults\r\n");
  WriteZip(dir / "mybbs.qwk", StandardPacket());

  const RunResult result = RunKestranIn(dir.path, {"mybbs"});
  EXPECT_EQ(result.out,
            kBanner + kReading + Unzipped("mybbs.qwk") + NewDatabaseScan("KESTRAN.TXT"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kStandardDatabase);
  EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.TXT", "kestran.cfg", "mybbs.qwk"}));
}

TEST(RunControl, PacketNameFromTheCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string file;  // the packet as it lies in the directory
  };
  const std::vector<Case> cases = {
      {{"  mybbs  "}, "mybbs.qwk"},    // outer blanks go
      {{"my", "bbs"}, "MY BBS.QWK"},   // two words are one name with a blank inside
      {{"  my bbs  "}, "MY BBS.QWK"},  // blanks inside stay
      {{"my bbs"}, "my bbs.qwk"},
      {{"MyBbs.Zip"}, "mybbs.zip"},  // a name with a dot gets no .QWK
      {{"mybbs."}, "MYBBS."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", "");
    WriteZip(dir / c.file, StandardPacket());
    const RunResult result = RunKestranIn(dir.path, c.arguments);
    EXPECT_EQ(result.out, kBanner + kReading + Unzipped(c.file) + NewDatabaseScan("KESTRAN.TXT"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kStandardDatabase);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "KESTRAN.TXT", c.file}));
  }
}

TEST(RunControl, QwkPathWithAndWithoutTrailingSlash) {
  struct Case {
    std::string configLine;  // "@" stands for the test directory
    std::string packet;      // where the packet lies, inside the test directory
    std::string shown;       // the packet's path as unzip is given it
  };
  const std::vector<Case> cases = {
      {"QWKPATH=\"qwk\"", "qwk/mybbs.qwk", "qwk/mybbs.qwk"},
      {"QWKPATH=\"qwk/\"", "qwk/mybbs.qwk", "qwk/mybbs.qwk"},
      {"qwkpath=\"qwk\"", "qwk/mybbs.qwk", "qwk/mybbs.qwk"},
      {"QWKPATH=\"qwk/in\"", "qwk/in/mybbs.qwk", "qwk/in/mybbs.qwk"},
      {"QWKPATH=\"@/qwk\"", "qwk/mybbs.qwk", "@/qwk/mybbs.qwk"},
      {"QWKPATH=\"\"", "mybbs.qwk", "mybbs.qwk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configLine);
    TempDir dir;
    auto inDir = [&dir](std::string text) {
      const std::size_t at = text.find('@');
      if (at != std::string::npos) text.replace(at, 1, dir.path);
      return text;
    };
    WriteFileBytes(dir / "KESTRAN.CFG", inDir(c.configLine) + "\r\n");
    MakeDir(dir / "qwk");
    MakeDir(dir / "qwk/in");
    WriteZip(dir / c.packet, StandardPacket());

    const RunResult result = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(result.out,
              kBanner + kReading + Unzipped(inDir(c.shown)) + NewDatabaseScan("KESTRAN.TXT"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kStandardDatabase);
    Entries top{"KESTRAN.CFG", "KESTRAN.TXT"};
    if (c.packet == "mybbs.qwk") top.push_back("mybbs.qwk");
    top.push_back("qwk");
    EXPECT_EQ(DirectoryEntries(dir.path), top);
  }
}

TEST(RunControl, WorkDirectoryAndDatabaseInADirectory) {
  for (const std::string workDir : {"work", "work/"}) {
    SCOPED_TRACE(workDir);
    TempDir dir;
    StandardSetup(dir, "WORKDIR=\"" + workDir + "\"\r\nDATABASE=\"db/people.txt\"\r\n");
    MakeDir(dir / "work");
    MakeDir(dir / "db");

    // MESSAGES.DAT is moved into the work directory, scanned there and deleted from there.
    const RunResult first = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(first.out,
              kBanner + kReading + Unzipped("mybbs.qwk") + NewDatabaseScan("db/people.txt"));
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "db/people.txt")), kStandardDatabase);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "db", "mybbs.qwk", "work"}));
    EXPECT_EQ(DirectoryEntries(dir / "work"), Entries{});
    EXPECT_EQ(DirectoryEntries(dir / "db"), Entries{"people.txt"});

    // The second run's old copy KESTRAN.TMP lies in the work directory and is deleted as well.
    const RunResult second = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(second.out, kBanner + kReading + Unzipped("mybbs.qwk") + UpdateScan("db/people.txt"));
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "db/people.txt")), kStandardDatabaseTwice);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "db", "mybbs.qwk", "work"}));
    EXPECT_EQ(DirectoryEntries(dir / "work"), Entries{});
    EXPECT_EQ(DirectoryEntries(dir / "db"), Entries{"people.txt"});
  }
}

TEST(RunControl, PathValuesKeepTheirLetterCase) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG",
                 "QwkPath=\"Packets\"\r\nworkdir=\"Work\"\r\nDATABASE=\"Db/People.txt\"\r\n");
  MakeDir(dir / "Packets");
  MakeDir(dir / "Work");
  MakeDir(dir / "Db");
  WriteZip(dir / "Packets/MyBbs.Qwk", StandardPacket());

  const RunResult result = RunKestranIn(dir.path, {"mybbs"});
  EXPECT_EQ(result.out,
            kBanner + kReading + Unzipped("Packets/MyBbs.Qwk") + NewDatabaseScan("Db/People.txt"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "Db/People.txt")), kStandardDatabase);
  EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"Db", "KESTRAN.CFG", "Packets", "Work"}));
  EXPECT_EQ(DirectoryEntries(dir / "Db"), Entries{"People.txt"});
  EXPECT_EQ(DirectoryEntries(dir / "Packets"), Entries{"MyBbs.Qwk"});
  EXPECT_EQ(DirectoryEntries(dir / "Work"), Entries{});
}

TEST(RunControl, ShellMetacharactersInThePacketNameAreData) {
  // Upper-casing would turn `touch` into `TOUCH`; a TOUCH on PATH makes an injected command work.
  TempDir bin;
  WriteFileBytes(bin / "TOUCH", "#!/bin/sh\nexec touch \"$@\"\n");
  ASSERT_EQ(chmod((bin / "TOUCH").c_str(), 0755), 0);
  const std::vector<std::string> environment = {"PATH=" + bin.path + ":" + std::getenv("PATH")};

  struct Case {
    std::vector<std::string> arguments;
    std::string file;
  };
  const std::vector<Case> cases = {
      {{"x;touch PWNED"}, "X;TOUCH PWNED.QWK"},
      {{"it's", "$(touch", "PWNED2)"}, "IT'S $(TOUCH PWNED2).QWK"},
      {{"'$(touch PWNED3)'"}, "'$(TOUCH PWNED3)'.QWK"},
      {{"`>PWNED4`|>PWNED5&>PWNED6"}, "`>PWNED4`|>PWNED5&>PWNED6.QWK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", "");
    WriteZip(dir / c.file, StandardPacket());
    const RunResult result = RunKestranIn(dir.path, c.arguments, environment);
    EXPECT_EQ(result.out, kBanner + kReading + Unzipped(c.file) + NewDatabaseScan("KESTRAN.TXT"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kStandardDatabase);
    Entries entries{"KESTRAN.CFG", "KESTRAN.TXT", c.file};
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(DirectoryEntries(dir.path), entries);
    EXPECT_EQ(DirectoryEntries(bin.path), Entries{"TOUCH"});
  }

  // The command itself is shell text, and the TOUCH above is the one it finds. It extracts
  // nothing, so the run stops before the scan.
  TempDir control;
  WriteFileBytes(control / "KESTRAN.CFG", "UNARCHIVE=\"TOUCH CANARY #\"\r\n");
  WriteFileBytes(control / "MYBBS.QWK", "");
  const RunResult result = RunKestranIn(control.path, {"mybbs"}, environment);
  EXPECT_EQ(result.out, kBanner + kReading);
  EXPECT_EQ(result.err,
            "kestran: File not found: MESSAGES.DAT (TOUCH CANARY # did not extract it from "
            "MYBBS.QWK: exit status 0)\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(DirectoryEntries(control.path), (Entries{"CANARY", "KESTRAN.CFG", "MYBBS.QWK"}));
}

// A packet that is not there stops the run before any command runs; nothing is made or removed.
TEST(RunControl, MissingPacketStopsTheRun) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", "");
  const RunResult result = RunKestranIn(dir.path, {"nope"});
  EXPECT_EQ(result.out, kBanner + kReading);
  EXPECT_EQ(result.err, "kestran: File not found: NOPE.QWK\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(DirectoryEntries(dir.path), Entries{"KESTRAN.CFG"});
}

TEST(RunControl, MissingPacketWithAWorkDirectory) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", "WORKDIR=\"work\"\r\n");
  MakeDir(dir / "work");
  const RunResult result = RunKestranIn(dir.path, {"nope"});
  EXPECT_EQ(result.out, kBanner + kReading);
  EXPECT_EQ(result.err, "kestran: File not found: NOPE.QWK\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "work"}));
  EXPECT_EQ(DirectoryEntries(dir / "work"), Entries{});
}

TEST(RunControl, MissingWorkDirectory) {
  // The move fails: the run stops before the scan, and the extracted file is removed.
  TempDir dir;
  StandardSetup(dir, "WORKDIR=\"missing\"\r\n");
  const RunResult result = RunKestranIn(dir.path, {"mybbs"});
  EXPECT_EQ(result.out, kBanner + kReading + Unzipped("mybbs.qwk"));
  EXPECT_EQ(result.err,
            "kestran: Path not found: missing/MESSAGES.DAT (MESSAGES.DAT could not be moved "
            "there)\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "mybbs.qwk"}));
}

TEST(RunControl, MissingConfigurationFile) {
  TempDir dir;
  WriteZip(dir / "mybbs.qwk", StandardPacket());
  const RunResult result = RunKestranIn(dir.path, {"mybbs"});
  EXPECT_EQ(result.out, kBanner + kReading);
  EXPECT_EQ(result.err, "kestran: File not found: KESTRAN.CFG\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(DirectoryEntries(dir.path), Entries{"mybbs.qwk"});
}

TEST(RunControl, OptionsAreOnlyWholeCommandTails) {
  // Words are joined with one blank each, empty words included: " --version" is a packet name.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"", "--version"}, std::vector<std::string>{"", "-h"},
        std::vector<std::string>{"--version", ""}, std::vector<std::string>{"--help", "x"}}) {
    SCOPED_TRACE(arguments.front() + "|" + arguments.back());
    TempDir dir;
    const RunResult result = RunKestranIn(dir.path, arguments);
    EXPECT_EQ(result.out, kBanner + kReading);
    EXPECT_EQ(result.err, "kestran: File not found: KESTRAN.CFG\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(DirectoryEntries(dir.path), Entries{});
  }
}

TEST(RunControl, UnexpectedLineStopsBeforeAnythingIsUnpacked) {
  struct Case {
    std::string config;
    std::string echoed;
  };
  const std::vector<Case> cases = {
      {"FOO=\"1\"\r\n", "FOO=\"1\""},
      {"DATABASE=\"other.txt\"\r\n  foo=\"1\"  \r\nQWKPATH=\"qwk\"\r\n", "FOO=\"1\""},
      {"QWKPATH =\"qwk\"\r\n", "QWKPATH =\"QWK\""},
      {"; comment\r\n\tFOO=\"tab\"\r\nDatabase \"x.txt\"\r\n", "DATABASE \"X.TXT\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    TempDir dir;
    StandardSetup(dir, c.config);
    const RunResult result = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(result.out, kBanner + kReading +
                              "Error:  unexpected line in config file.\n"
                              "Line:   " +
                              c.echoed + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "mybbs.qwk"}));
  }
}

TEST(RunControl, ValueWithNegativeLengthIsAnIllegalFunctionCall) {
  for (const std::string line : {"MAXZONE=3", "QWKPATH=", "qwkpath=\"", "DATABASE=", "WORKDIR=\"",
                                 "UNARCHIVE=x", "TWIT=\""}) {
    SCOPED_TRACE(line);
    TempDir dir;
    StandardSetup(dir, "; comment\r\n" + line + "\r\n");
    const RunResult result = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(result.out, kBanner + kReading);
    EXPECT_EQ(result.err, "kestran: Illegal function call: " + line + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "mybbs.qwk"}));
  }
}

TEST(RunControl, MaxZoneIsTheTextBetweenTheFirstAndLastCharacterOfTheValue) {
  const std::string packet = qwk::BuildMessagesDat(
      {qwk::FidoMessage("Ann One", "ALL", "1:100/1"), qwk::FidoMessage("Ben Two", "ALL", "2:200/2"),
       qwk::FidoMessage("Cat Three", "ALL", "3:300/3"),
       qwk::FidoMessage("Dan Four", "ALL", "4:400/4"),
       qwk::FidoMessage("Eve Seven", "ALL", "7:700/7"),
       qwk::FidoMessage("Fay Forty", "ALL", "40:1/1")});
  const std::string forty =
      "40:1/1          * Forty, Fay               01-15-94 12:30     1     1\r\n";
  const std::string four =
      "4:400/4         * Four, Dan                01-15-94 12:30     1     1\r\n";
  const std::string one =
      "1:100/1         * One, Ann                 01-15-94 12:30     1     1\r\n";
  const std::string seven =
      "7:700/7         * Seven, Eve               01-15-94 12:30     1     1\r\n";
  const std::string three =
      "3:300/3         * Three, Cat               01-15-94 12:30     1     1\r\n";
  const std::string two =
      "2:200/2         * Two, Ben                 01-15-94 12:30     1     1\r\n";

  struct Case {
    std::string line;
    std::string scan;
    std::string database;
  };
  const std::vector<Case> cases = {
      {"MAXZONE=\"3\"",
       "...???\n"
       "Saving new entries to disk!\n"
       "\aFound 3 people to add... Database not found!\n"
       "Creating new database file KESTRAN.TXT...\n"
       "Found 3 messages with addresses, 3 messages without  ( 50 % success )\n"
       " 3 entries had bad zone numbers (over 3 )\n"
       " 3 new entries were added to the database   (total 3 entries)\n",
       one + three + two},
      {"MAXZONE=\"32\"",
       ".....?\n"
       "Saving new entries to disk!\n"
       "\aFound 5 people to add... Database not found!\n"
       "Creating new database file KESTRAN.TXT...\n"
       "Found 5 messages with addresses, 1 messages without  ( 83 % success )\n"
       " 1 entries had bad zone numbers (over 32 )\n"
       " 5 new entries were added to the database   (total 5 entries)\n",
       four + one + seven + three + two},
      // Without quotes the first and the last digit are dropped: 32 leaves nothing, that is 0 (no
      // limit), and 123 leaves 2.
      {"MAXZONE=32",
       "......\n"
       "Saving new entries to disk!\n"
       "\aFound 6 people to add... Database not found!\n"
       "Creating new database file KESTRAN.TXT...\n"
       "Found 6 messages with addresses, 0 messages without  ( 100 % success )\n"
       " 6 new entries were added to the database   (total 6 entries)\n",
       forty + four + one + seven + three + two},
      {"maxzone=123",
       "..????\n"
       "Saving new entries to disk!\n"
       "\aFound 2 people to add... Database not found!\n"
       "Creating new database file KESTRAN.TXT...\n"
       "Found 2 messages with addresses, 4 messages without  ( 33 % success )\n"
       " 4 entries had bad zone numbers (over 2 )\n"
       " 2 new entries were added to the database   (total 2 entries)\n",
       one + two},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", c.line + "\r\n");
    WriteZip(dir / "mybbs.qwk", packet);
    const RunResult result = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(result.out, kBanner + kReading + Unzipped("mybbs.qwk") + c.scan + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), DatabaseHeader(true) + c.database);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "mybbs.qwk"}));
  }
}

TEST(RunControl, YourNameLists) {
  const std::string packet = qwk::BuildMessagesDat(
      {qwk::FidoMessage("Amy Ash", "John Doe", "1:1/1"),
       qwk::FidoMessage("Bo Birch", "jd", "1:1/2"), qwk::FidoMessage("Cy Cedar", "ALL", "1:1/3"),
       qwk::FidoMessage("Di Dogwood", "KEN", "1:1/4")});
  // Each sender's line when the message was to the user and when it was not.
  const std::string ash[] = {
      "1:1/1             Ash, Amy                 01-15-94 12:30     1      \r\n",
      "1:1/1           * Ash, Amy                 01-15-94 12:30     1     1\r\n"};
  const std::string birch[] = {
      "1:1/2             Birch, Bo                01-15-94 12:30     1      \r\n",
      "1:1/2           * Birch, Bo                01-15-94 12:30     1     1\r\n"};
  const std::string cedar[] = {
      "1:1/3             Cedar, Cy                01-15-94 12:30     1      \r\n",
      "1:1/3           * Cedar, Cy                01-15-94 12:30     1     1\r\n"};
  const std::string dogwood[] = {
      "1:1/4             Dogwood, Di              01-15-94 12:30     1      \r\n",
      "1:1/4           * Dogwood, Di              01-15-94 12:30     1     1\r\n"};
  struct Case {
    std::string config;
    bool mine[4];  // Ash, Birch, Cedar, Dogwood
  };
  const std::vector<Case> cases = {
      {"", {false, false, true, false}},  // the default: ALL
      {"YOURNAME=\"John Doe\", \"JD\"\r\n", {true, true, false, false}},
      {"yourname=\"john doe\"\"jd\"\r\n", {true, true, false, false}},
      {"YOURNAME=\r\n", {false, false, false, false}},
      {"YOURNAME=JD\r\n", {false, false, false, false}},
      {"YOURNAME=\"KEN\", \"ALL\"\r\nYOURNAME=\"JD\"\r\n", {false, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", c.config);
    WriteZip(dir / "mybbs.qwk", packet);
    const RunResult result = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(result.out,
              kBanner + kReading + Unzipped("mybbs.qwk") +
                  "....\n"
                  "Saving new entries to disk!\n"
                  "\aFound 4 people to add... Database not found!\n"
                  "Creating new database file KESTRAN.TXT...\n"
                  "Found 4 messages with addresses, 0 messages without  ( 100 % success )\n"
                  " 4 new entries were added to the database   (total 4 entries)\n"
                  "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
              DatabaseHeader(true) + ash[c.mine[0]] + birch[c.mine[1]] + cedar[c.mine[2]] +
                  dogwood[c.mine[3]]);
  }
}

TEST(RunControl, TwitListHoldsOneHundredEntries) {
  std::string twits;
  for (int i = 1; i <= 99; ++i) twits += "TWIT=\"NOBODY " + std::to_string(i) + "\"\r\n";
  twits += "Twit=\"Smith, John\"\r\n";  // the 100th

  {
    // After the 100th TWIT line the other keys are still read.
    TempDir dir;
    StandardSetup(dir, twits + "DATABASE=\"PEOPLE.TXT\"\r\n");
    const RunResult result = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(result.out,
              kBanner + kReading + Unzipped("mybbs.qwk") +
                  ".?\n"
                  "Saving new entries to disk!\n"
                  "\aFound 1 people to add... Database not found!\n"
                  "Creating new database file PEOPLE.TXT...\n"
                  "Found 1 messages with addresses, 1 messages without  ( 50 % success )\n"
                  " 1 twit messages were skipped.\n"
                  "1 new entry was added to the database   (total 1 entries)\n"
                  "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "PEOPLE.TXT")),
              DatabaseHeader(true) + kLee + "\r\n");
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "PEOPLE.TXT", "mybbs.qwk"}));
  }
  {
    TempDir dir;
    StandardSetup(dir, twits + "; the 101st:\r\ntwit=\"Lee, Ann\"\r\n");
    const RunResult result = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(result.out, kBanner + kReading +
                              "Error:  unexpected line in config file.\n"
                              "Line:   TWIT=\"LEE, ANN\"\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "mybbs.qwk"}));
  }
}

TEST(RunControl, ConfigurationLineEnds) {
  using namespace std::string_literals;
  struct Case {
    std::string name;
    std::string config;
  };
  const std::vector<Case> cases = {
      {"LF", "; settings\nQWKPATH=\"qwk\"\nDATABASE=\"PEOPLE.TXT\"\nYOURNAME=\"KEN DOE\"\n"},
      {"CR LF",
       "; settings\r\nQWKPATH=\"qwk\"\r\nDATABASE=\"PEOPLE.TXT\"\r\nYOURNAME=\"KEN DOE\"\r\n"},
      {"CR", "; settings\rQWKPATH=\"qwk\"\rDATABASE=\"PEOPLE.TXT\"\rYOURNAME=\"KEN DOE\"\r"},
      {"mixed, no last line end",
       "; settings\r\n\n\r\rQWKPATH=\"qwk\"\rDATABASE=\"PEOPLE.TXT\"\n\r\nYOURNAME=\"KEN DOE\""},
      {"NUL",
       "\0; settings\r\nQWK\0PATH=\"q\0wk\"\r\nDATABASE=\"PEOPLE.TXT\0\"\r\n\0YOURNAME=\"KEN DOE\"\0\r\n"s},
      {"Ctrl-Z at the end",
       "QWKPATH=\"qwk\"\nDATABASE=\"PEOPLE.TXT\"\nYOURNAME=\"KEN "
       "DOE\"\n\x1a"},
      {"Ctrl-Z right after the last line, then line ends",
       "QWKPATH=\"qwk\"\nDATABASE=\"PEOPLE.TXT\"\nYOURNAME=\"KEN DOE\"\x1a\r\n\x1a"},
      // Anywhere else a Ctrl-Z is a byte of its line: the lines after it are read.
      {"Ctrl-Z in a comment",
       "; a comment with \x1a in it\nQWKPATH=\"qwk\"\nDATABASE=\"PEOPLE.TXT\"\nYOURNAME=\"KEN DOE\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", c.config);
    MakeDir(dir / "qwk");
    WriteZip(dir / "qwk/mybbs.qwk", StandardPacket());
    const RunResult result = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(result.out,
              kBanner + kReading + Unzipped("qwk/mybbs.qwk") + NewDatabaseScan("PEOPLE.TXT"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "PEOPLE.TXT")),
              DatabaseHeader(true) +
                  "1:234/567       * Lee, Ann                 03-14-95 21:07     1     1\r\n"
                  "2:5020/1.5        Smith, John              01-15-94 12:30     1      \r\n");
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "PEOPLE.TXT", "qwk"}));
  }
}

TEST(RunControl, CommandTextsOfAtMost124Characters) {
  // "unzip -o -C " + path + "/" + "MYBBS.QWK" + " MESSAGES.DAT" is 34 characters besides the path;
  // "MOVE MESSAGES.DAT " + work directory + "/" + "MESSAGES.DAT" is 30 besides the work directory.
  const std::string path89(89, 'p');
  const std::string path90(90, 'p');
  const std::string work93(93, 'w');
  const std::string work94(94, 'w');
  const std::string unzip101 = "unzip -o -C" + std::string(90, ' ');
  const std::string unzip102 = "unzip -o -C" + std::string(91, ' ');

  struct Case {
    std::string config;
    std::string directory;  // made before the run
    std::string packet;     // where the packet lies
  };
  const std::vector<Case> runs = {
      {"QWKPATH=\"" + path89 + "\"", path89, path89 + "/mybbs.qwk"},
      {"QWKPATH=\"" + path89 + "/\"", path89, path89 + "/mybbs.qwk"},
      {"WORKDIR=\"" + work93 + "\"", work93, "mybbs.qwk"},
      {"UNARCHIVE=\"" + unzip101 + "\"", "", "mybbs.qwk"},
  };
  for (const Case& c : runs) {
    SCOPED_TRACE(c.config);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", c.config + "\r\n");
    if (!c.directory.empty()) MakeDir(dir / c.directory);
    WriteZip(dir / c.packet, StandardPacket());
    const RunResult result = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(result.out, kBanner + kReading + Unzipped(c.packet) + NewDatabaseScan("KESTRAN.TXT"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kStandardDatabase);
  }

  struct Stop {
    std::string config;
    std::string directory;
    std::string packet;
    std::string unzipped;  // what the unarchiver wrote before the stop
    std::string command;
    Entries left;
    Entries leftInDirectory;
  };
  const std::vector<Stop> stops = {
      {"QWKPATH=\"" + path90 + "\"",
       path90,
       path90 + "/mybbs.qwk",
       "",
       "unzip -o -C " + path90 + "/MYBBS.QWK MESSAGES.DAT",
       {"KESTRAN.CFG", path90},
       {"mybbs.qwk"}},
      {"UNARCHIVE=\"" + unzip102 + "\"",
       "",
       "mybbs.qwk",
       "",
       unzip102 + " MYBBS.QWK MESSAGES.DAT",
       {"KESTRAN.CFG", "mybbs.qwk"},
       {}},
      // The move is too long: it is found before the unarchiver runs, so nothing is extracted.
      {"WORKDIR=\"" + work94 + "\"",
       work94,
       "mybbs.qwk",
       "",
       "MOVE MESSAGES.DAT " + work94 + "/MESSAGES.DAT",
       {"KESTRAN.CFG", "mybbs.qwk", work94},
       {}},
  };
  for (const Stop& c : stops) {
    SCOPED_TRACE(c.config);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", c.config + "\r\n");
    if (!c.directory.empty()) MakeDir(dir / c.directory);
    WriteZip(dir / c.packet, StandardPacket());
    const RunResult result = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(result.out, kBanner + kReading + c.unzipped);
    EXPECT_EQ(result.err, "kestran: Illegal function call: " + c.command + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(DirectoryEntries(dir.path), c.left);
    if (!c.directory.empty()) {
      EXPECT_EQ(DirectoryEntries(dir / c.directory), c.leftInDirectory);
    }
  }
}

TEST(RunControl, SecondRunOfTheSamePacketDoublesTheCounts) {
  TempDir dir;
  StandardSetup(dir, "");
  const RunResult first = RunKestranIn(dir.path, {"mybbs"});
  EXPECT_EQ(first.out, kBanner + kReading + Unzipped("mybbs.qwk") + NewDatabaseScan("KESTRAN.TXT"));
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kStandardDatabase);

  const RunResult second = RunKestranIn(dir.path, {"mybbs"});
  EXPECT_EQ(second.out, kBanner + kReading + Unzipped("mybbs.qwk") + UpdateScan("KESTRAN.TXT"));
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kStandardDatabaseTwice);
  EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "mybbs.qwk"}));
}

TEST(RunControl, CustomUnarchiverGetsItsOptionsThenThePacketThenTheMember) {
  // The script lists its arguments, says what it does on the console and copies the packet, which
  // here is a bare message file, to the member's name.
  const std::string script =
      "printf '[%s]\\n' \"$@\" > args.txt\n"
      "echo \"unpacking $3\"\n"
      "cp \"$3\" \"$4\"\n"
      "exit \"$STATUS\"\n";
  struct Case {
    std::string qwkPath;
    std::vector<std::string> arguments;
    std::string file;
    std::string shown;
    int status;
  };
  const std::vector<Case> cases = {
      {"", {"mybbs"}, "mybbs.qwk", "mybbs.qwk", 0},
      {"in box", {"it's", "mine"}, "IT'S MINE.QWK", "in box/IT'S MINE.QWK", 0},
      {"", {"MyBbs"}, "MYBBS.QWK", "MYBBS.QWK", 1},  // a warning of the unarchiver: the run goes on
      {"", {"-x"}, "-X.QWK", "./-X.QWK", 0},         // never taken for an option
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    WriteFileBytes(dir / "Unpack.sh", script);
    WriteFileBytes(dir / "KESTRAN.CFG", "QWKPATH=\"" + c.qwkPath +
                                            "\"\r\nUNARCHIVE=\"STATUS=" + std::to_string(c.status) +
                                            " sh Unpack.sh -X --Keep\"\r\n");
    if (!c.qwkPath.empty()) MakeDir(dir / c.qwkPath);
    WriteFileBytes(dir / (c.qwkPath.empty() ? c.file : c.qwkPath + "/" + c.file), StandardPacket());

    const RunResult result = RunKestranIn(dir.path, c.arguments);
    EXPECT_EQ(result.out,
              kBanner + kReading + "unpacking " + c.shown + "\n" + NewDatabaseScan("KESTRAN.TXT"));
    const std::string quoted =
        c.file == "IT'S MINE.QWK" ? "'in box/IT'\\''S MINE.QWK'" : "'" + c.shown + "'";
    EXPECT_EQ(result.err, c.status == 0
                              ? ""
                              : "kestran: warning: exit status 1 of: STATUS=1 sh Unpack.sh -X "
                                "--Keep " +
                                    quoted + " 'MESSAGES.DAT'\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "args.txt"),
              "[-X]\n[--Keep]\n[" + c.shown + "]\n[MESSAGES.DAT]\n");
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kStandardDatabase);
    Entries entries{"KESTRAN.CFG", "KESTRAN.TXT", "Unpack.sh", "args.txt"};
    entries.push_back(c.qwkPath.empty() ? c.file : c.qwkPath);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(DirectoryEntries(dir.path), entries);
  }
}

TEST(RunControl, DefaultUnarchiverIsPkunzipWhereThereIsOne) {
  TempDir bin;
  WriteFileBytes(bin / "PKUNZIP.EXE",
                 "#!/bin/sh\n"
                 "printf '[%s]\\n' \"$@\" > args.txt\n"
                 "echo \"PKUNZIP $1\"\n"
                 "cp \"$1\" \"$2\"\n");
  ASSERT_EQ(chmod((bin / "PKUNZIP.EXE").c_str(), 0755), 0);
  {
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", "");
    WriteFileBytes(dir / "mybbs.qwk", StandardPacket());  // a bare message file for this unarchiver
    const RunResult result =
        RunKestranIn(dir.path, {"mybbs"}, {"PATH=" + bin.path + ":" + std::getenv("PATH")});
    EXPECT_EQ(result.out,
              kBanner + kReading + "PKUNZIP mybbs.qwk\n" + NewDatabaseScan("KESTRAN.TXT"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadFileBytes(dir / "args.txt"), "[mybbs.qwk]\n[MESSAGES.DAT]\n");
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kStandardDatabase);
    EXPECT_EQ(DirectoryEntries(dir.path),
              (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "args.txt", "mybbs.qwk"}));
  }
  {
    // A configured command is run as it is, found or not; one that is not found stops the run.
    TempDir dir;
    StandardSetup(dir, "UNARCHIVE=\"PKUNZIP.EXE\"\r\n");
    const RunResult result = RunKestranIn(dir.path, {"mybbs"});
    EXPECT_EQ(result.out, kBanner + kReading);
    EXPECT_EQ(result.err,
              "sh: 1: PKUNZIP.EXE: not found\n"
              "kestran: File not found: MESSAGES.DAT (PKUNZIP.EXE did not extract it from "
              "MYBBS.QWK: exit status 127)\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "mybbs.qwk"}));
  }
}

}  // namespace
