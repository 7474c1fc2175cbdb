// Run control end to end: the real kestran on real ZIP packets, unpacked by the default unarchiver
// (Info-ZIP's `unzip -o -C`, as no PKUNZIP.EXE is on PATH) or by a script of the test; the command
// line, KESTRAN.CFG, the work directory and the clean-up. Every run is checked whole: the console
// output, standard error, the exit status, the database and the files left behind. The tests that
// need `zip` to make their packets are skipped, with a message, where it is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "expect_run.h"
#include "qwk_writer.h"
#include "test_support.h"

namespace {

// The tests that make real ZIP packets: skipped where `zip` is not installed.
class RunControl : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_ZIP(); }
};

// What unzip writes while it takes messages.dat out of the archive named as it was given.
std::string Unzipped(const std::string& archive) {
  return "Archive:  " + archive + "\n  inflating: messages.dat            \n";
}

void MakeDir(const std::string& path) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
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

// KESTRAN.CFG and mybbs.qwk holding messages.dat with the standard packet.
void StandardSetup(const TempDir& dir, const std::string& config) {
  WriteFileBytes(dir / "KESTRAN.CFG", config);
  WriteZip(dir / "mybbs.qwk", StandardPacket());
}

// ---------------------------------------------------------------------------------------------
// Runs of the standard packet into a new database

// One run of the standard packet, as a ZIP, into a database that is not there yet. In `config`,
// `shown` and `left`, "@" stands for the test directory.
struct StandardRun {
  std::string name;
  std::string configFile;  // KESTRAN.CFG in any letter case
  std::string config;
  Entries directories;  // made before the run, in this order
  std::string packet;   // where the packet lies
  std::vector<std::string> arguments;
  std::string shown;     // the packet's path as unzip is given it
  std::string database;  // as the console names it, and where it lies
  std::string databaseBytes;
  Entries left;  // the directory's names afterwards, besides the ledger beside the database
};

std::string InDirectory(std::string text, const TempDir& dir) {
  const std::size_t at = text.find('@');
  if (at != std::string::npos) text.replace(at, 1, dir.path);
  return text;
}

void ExpectStandardRun(const StandardRun& c, const std::vector<std::string>& environment = {}) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  WriteFileBytes(dir / c.configFile, InDirectory(c.config, dir));
  for (const std::string& directory : c.directories) MakeDir(dir / directory);
  WriteZip(dir / c.packet, StandardPacket());
  Entries left = c.left;
  const std::size_t slash = c.database.rfind('/');
  if (slash == std::string::npos) left.push_back(c.database + ".seen");
  std::sort(left.begin(), left.end());
  ExpectRun(
      dir, RunKestranIn(dir.path, c.arguments, environment),
      Expect(kConsoleStart + Unzipped(InDirectory(c.shown, dir)) + NewDatabaseScan(c.database))
          .Database(c.databaseBytes, c.database)
          .Left(left));
  if (slash != std::string::npos) {
    const std::string name = c.database.substr(slash + 1);
    EXPECT_EQ(DirectoryEntries(dir / c.database.substr(0, slash)), (Entries{name, name + ".seen"}));
  }
}

TEST_F(RunControl, StandardPacketIntoANewDatabase) {
  using namespace std::string_literals;
  // "unzip -o -C " + path + "/" + "MYBBS.QWK" + " MESSAGES.DAT" is 34 characters besides the path;
  // "MOVE MESSAGES.DAT " + work directory + "/" + "MESSAGES.DAT" is 30 besides the work directory.
  const std::string path89(89, 'p');
  const std::string work93(93, 'w');
  const std::string unzip101 = "unzip -o -C" + std::string(90, ' ');
  // YOURNAME="KEN DOE": Lee's message is the user's, Smith's to ALL is not.
  const std::string kenDoeDatabase =
      DatabaseHeader(true) +
      "1:234/567       * Lee, Ann                 03-14-95 21:07     1     1\r\n"
      "2:5020/1.5        Smith, John              01-15-94 12:30     1      \r\n";
  auto lineEnds = [&kenDoeDatabase](const std::string& name, const std::string& config) {
    return StandardRun{name,
                       "KESTRAN.CFG",
                       config,
                       {"qwk"},
                       "qwk/mybbs.qwk",
                       {"mybbs"},
                       "qwk/mybbs.qwk",
                       "PEOPLE.TXT",
                       kenDoeDatabase,
                       {"KESTRAN.CFG", "PEOPLE.TXT", "qwk"}};
  };
  auto named = [](const std::string& name, std::vector<std::string> arguments,
                  const std::string& file) {
    return StandardRun{name,
                       "KESTRAN.CFG",
                       "",
                       {},
                       file,
                       std::move(arguments),
                       file,
                       "KESTRAN.TXT",
                       kStandardDatabase,
                       {"KESTRAN.CFG", "KESTRAN.TXT", file}};
  };
  auto qwkPath = [](const std::string& line, const std::string& packet, const std::string& shown) {
    Entries left{"KESTRAN.CFG", "KESTRAN.TXT", "qwk"};
    if (packet == "mybbs.qwk") left.push_back("mybbs.qwk");
    return StandardRun{line,      "KESTRAN.CFG", line + "\r\n", {"qwk", "qwk/in"}, packet,
                       {"mybbs"}, shown,         "KESTRAN.TXT", kStandardDatabase, left};
  };
  auto commandText = [](const std::string& name, const std::string& config,
                        const std::string& directory, const std::string& packet) {
    Entries left{"KESTRAN.CFG", "KESTRAN.TXT"};
    if (!directory.empty()) left.push_back(directory);
    if (packet.find('/') == std::string::npos) left.push_back(packet);
    return StandardRun{name,
                       "KESTRAN.CFG",
                       config + "\r\n",
                       directory.empty() ? Entries{} : Entries{directory},
                       packet,
                       {"mybbs"},
                       packet,
                       "KESTRAN.TXT",
                       kStandardDatabase,
                       left};
  };
  const std::vector<StandardRun> runs = {
      {"lower-case file names are found",
       "kestran.cfg",
       "; all settings at their defaults\r\n",
       {},
       "mybbs.qwk",
       {"mybbs"},
       "mybbs.qwk",
       "KESTRAN.TXT",
       kStandardDatabase,
       {"KESTRAN.TXT", "kestran.cfg", "mybbs.qwk"}},
      // The packet's name from the command line.
      named("outer blanks go", {"  mybbs  "}, "mybbs.qwk"),
      named("blanks inside stay", {"  my bbs  "}, "MY BBS.QWK"),
      named("a name of two words with a blank inside", {"my bbs"}, "my bbs.qwk"),
      named("a name with a dot gets no .QWK", {"MyBbs.Zip"}, "mybbs.zip"),
      named("a name ending in a dot", {"mybbs."}, "MYBBS."),
      // QWKPATH with and without a trailing slash.
      qwkPath("QWKPATH=\"qwk\"", "qwk/mybbs.qwk", "qwk/mybbs.qwk"),
      qwkPath("QWKPATH=\"qwk/\"", "qwk/mybbs.qwk", "qwk/mybbs.qwk"),
      qwkPath("qwkpath=\"qwk\"", "qwk/mybbs.qwk", "qwk/mybbs.qwk"),
      qwkPath("QWKPATH=\"qwk/in\"", "qwk/in/mybbs.qwk", "qwk/in/mybbs.qwk"),
      qwkPath("QWKPATH=\"@/qwk\"", "qwk/mybbs.qwk", "@/qwk/mybbs.qwk"),
      qwkPath("QWKPATH=\"\"", "mybbs.qwk", "mybbs.qwk"),
      // Path values keep their letter case.
      {"path values keep their letter case",
       "KESTRAN.CFG",
       "QwkPath=\"Packets\"\r\nworkdir=\"Work\"\r\nDATABASE=\"Db/People.txt\"\r\n",
       {"Packets", "Work", "Db"},
       "Packets/MyBbs.Qwk",
       {"mybbs"},
       "Packets/MyBbs.Qwk",
       "Db/People.txt",
       kStandardDatabase,
       {"Db", "KESTRAN.CFG", "Packets", "Work"}},
      // Command texts of at most 124 characters run.
      commandText("QWKPATH of 89 characters", "QWKPATH=\"" + path89 + "\"", path89,
                  path89 + "/mybbs.qwk"),
      commandText("QWKPATH of 89 characters and a slash", "QWKPATH=\"" + path89 + "/\"", path89,
                  path89 + "/mybbs.qwk"),
      commandText("WORKDIR of 93 characters", "WORKDIR=\"" + work93 + "\"", work93, "mybbs.qwk"),
      commandText("UNARCHIVE of 101 characters", "UNARCHIVE=\"" + unzip101 + "\"", "", "mybbs.qwk"),
      // The configuration's line ends.
      lineEnds("LF",
               "; settings\nQWKPATH=\"qwk\"\nDATABASE=\"PEOPLE.TXT\"\nYOURNAME=\"KEN DOE\"\n"),
      lineEnds("CR LF",
               "; settings\r\nQWKPATH=\"qwk\"\r\nDATABASE=\"PEOPLE.TXT\"\r\nYOURNAME=\"KEN "
               "DOE\"\r\n"),
      lineEnds("CR",
               "; settings\rQWKPATH=\"qwk\"\rDATABASE=\"PEOPLE.TXT\"\rYOURNAME=\"KEN DOE\"\r"),
      lineEnds("mixed, no last line end",
               "; settings\r\n\n\r\rQWKPATH=\"qwk\"\rDATABASE=\"PEOPLE."
               "TXT\"\n\r\nYOURNAME=\"KEN DOE\""),
      lineEnds("NUL",
               "\0; settings\r\nQWK\0PATH=\"q\0wk\"\r\nDATABASE=\"PEOPLE.TXT\0\"\r\n\0YOURNAME="
               "\"KEN DOE\"\0\r\n"s),
      lineEnds("Ctrl-Z at the end",
               "QWKPATH=\"qwk\"\nDATABASE=\"PEOPLE.TXT\"\nYOURNAME=\"KEN DOE\"\n\x1a"),
      lineEnds("Ctrl-Z right after the last line, then line ends",
               "QWKPATH=\"qwk\"\nDATABASE=\"PEOPLE.TXT\"\nYOURNAME=\"KEN DOE\"\x1a\r\n\x1a"),
      // Anywhere else a Ctrl-Z is a byte of its line: the lines after it are read.
      lineEnds("Ctrl-Z in a comment",
               "; a comment with \x1a in it\nQWKPATH=\"qwk\"\nDATABASE="
               "\"PEOPLE.TXT\"\nYOURNAME=\"KEN DOE\"\n"),
  };
  for (const StandardRun& c : runs) ExpectStandardRun(c);
}

TEST_F(RunControl, ShellMetacharactersInThePacketNameAreData) {
  // Upper-casing would turn `touch` into `TOUCH`; a TOUCH on PATH makes an injected command work.
  TempDir bin;
  WriteFileBytes(bin / "TOUCH", "#!/bin/sh\nexec touch \"$@\"\n");
  ASSERT_EQ(chmod((bin / "TOUCH").c_str(), 0755), 0);
  const std::vector<std::string> environment = {"PATH=" + bin.path + ":" + std::getenv("PATH")};

  const std::pair<std::string, std::string> names[] = {
      {"x;touch PWNED", "X;TOUCH PWNED.QWK"},
      {"'$(touch PWNED3)'", "'$(TOUCH PWNED3)'.QWK"},
      {"`>PWNED4`|>PWNED5&>PWNED6", "`>PWNED4`|>PWNED5&>PWNED6.QWK"},
  };
  for (const auto& [argument, file] : names) {
    ExpectStandardRun({file,
                       "KESTRAN.CFG",
                       "",
                       {},
                       file,
                       {argument},
                       file,
                       "KESTRAN.TXT",
                       kStandardDatabase,
                       {"KESTRAN.CFG", "KESTRAN.TXT", file}},
                      environment);
    EXPECT_EQ(DirectoryEntries(bin.path), Entries{"TOUCH"});
  }

  // Every argument is a packet of its own: none of these is there, and nothing runs.
  {
    SCOPED_TRACE("it's $(touch PWNED2)");
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", "");
    WriteZip(dir / "IT'S $(TOUCH PWNED2).QWK", StandardPacket());
    ExpectRun(dir, RunKestranIn(dir.path, {"it's", "$(touch", "PWNED2)"}, environment),
              Expect(kConsoleStart)
                  .Err("kestran: File not found: it's (no such packet IT'S.QWK in the current "
                       "directory, in any letter case)\n"
                       "kestran: File not found: $(touch (no such packet $(TOUCH.QWK in the "
                       "current directory, in any letter case)\n"
                       "kestran: File not found: PWNED2) (no such packet PWNED2).QWK in the "
                       "current directory, in any letter case)\n")
                  .Left({"IT'S $(TOUCH PWNED2).QWK", "KESTRAN.CFG"}));
    EXPECT_EQ(DirectoryEntries(bin.path), Entries{"TOUCH"});
  }

  // The command itself is shell text, and the TOUCH above is the one it finds. It extracts
  // nothing, so the run stops before the scan.
  TempDir control;
  WriteFileBytes(control / "KESTRAN.CFG", "UNARCHIVE=\"TOUCH CANARY #\"\r\n");
  WriteFileBytes(control / "MYBBS.QWK", "");
  ExpectRun(control, RunKestranIn(control.path, {"mybbs"}, environment),
            Expect(kConsoleStart)
                .Err("kestran: File not found: MESSAGES.DAT (TOUCH CANARY # did not extract it "
                     "from MYBBS.QWK: exit status 0)\n")
                .Left({"CANARY", "KESTRAN.CFG", "MYBBS.QWK"}));
}

// ---------------------------------------------------------------------------------------------
// Two runs into the same database

// A second run of the same packet passes every message over and leaves the database and its
// ledger byte for byte as they were; a third with --count-again counts them all again.
TEST_F(RunControl, SecondRunOfTheSamePacketPassesItOverAndCountingAgainDoublesTheCounts) {
  TempDir dir;
  StandardSetup(dir, "");
  const Entries left{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "mybbs.qwk"};
  ExpectRun(dir, RunKestranIn(dir.path, {"mybbs"}),
            Expect(kConsoleStart + Unzipped("mybbs.qwk") + NewDatabaseScan("KESTRAN.TXT"))
                .Database(kStandardDatabase)
                .Left(left));
  const std::string database = ReadFileBytes(dir / "KESTRAN.TXT");
  const std::string ledger = LedgerBytes(dir / "KESTRAN.TXT.seen");
  ExpectRun(dir, RunKestranIn(dir.path, {"mybbs"}),
            Expect(kConsoleStart + Unzipped("mybbs.qwk") +
                   "==?\n"
                   "Found 0 messages with addresses, 1 messages without  ( 0 % success )\n"
                   " 2 messages counted before were passed over.\n"
                   "No new entries were added to the database   (total 2 entries)\n"
                   "\n")
                .Database(database)
                .Left(left));
  EXPECT_EQ(LedgerBytes(dir / "KESTRAN.TXT.seen"), ledger);
  ExpectRun(dir, RunKestranIn(dir.path, {"--count-again", "mybbs"}),
            Expect(kConsoleStart + Unzipped("mybbs.qwk") + UpdateScan("KESTRAN.TXT"))
                .Database(kStandardDatabaseTwice)
                .Left(left));
}

TEST_F(RunControl, WorkDirectoryAndDatabaseInADirectory) {
  for (const std::string workDir : {"work", "work/"}) {
    SCOPED_TRACE(workDir);
    TempDir dir;
    StandardSetup(dir, "WORKDIR=\"" + workDir + "\"\r\nDATABASE=\"db/people.txt\"\r\n");
    MakeDir(dir / "work");
    MakeDir(dir / "db");
    const Entries left{"KESTRAN.CFG", "db", "mybbs.qwk", "work"};

    // MESSAGES.DAT is moved into the work directory, scanned there and deleted from there.
    ExpectRun(dir, RunKestranIn(dir.path, {"mybbs"}),
              Expect(kConsoleStart + Unzipped("mybbs.qwk") + NewDatabaseScan("db/people.txt"))
                  .Database(kStandardDatabase, "db/people.txt")
                  .Left(left));
    EXPECT_EQ(DirectoryEntries(dir / "work"), Entries{});
    EXPECT_EQ(DirectoryEntries(dir / "db"), (Entries{"people.txt", "people.txt.seen"}));

    // The second run's old copy KESTRAN.TMP lies in the work directory and is deleted as well (the
    // run counts the packet again, so that it saves).
    ExpectRun(dir, RunKestranIn(dir.path, {"--count-again", "mybbs"}),
              Expect(kConsoleStart + Unzipped("mybbs.qwk") + UpdateScan("db/people.txt"))
                  .Database(kStandardDatabaseTwice, "db/people.txt")
                  .Left(left));
    EXPECT_EQ(DirectoryEntries(dir / "work"), Entries{});
    EXPECT_EQ(DirectoryEntries(dir / "db"), (Entries{"people.txt", "people.txt.seen"}));
  }
}

// ---------------------------------------------------------------------------------------------
// Runs that stop

// One run that stops: the configuration, the directories to make, the packet (a ZIP of the
// standard packet, or none), the arguments, and the whole result; `left` and `leftIn` in any
// order.
struct StopCase {
  std::string name;
  std::string config;  // KESTRAN.CFG; not written when it is "-"
  Entries directories;
  std::string packet;  // empty: no packet
  std::vector<std::string> arguments;
  std::string out;  // after the banner and "Reading configuration file..."
  std::string err;
  Entries left;
  Entries leftIn;  // in the first directory made
};

void ExpectStop(const StopCase& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  if (c.config != "-") WriteFileBytes(dir / "KESTRAN.CFG", c.config);
  for (const std::string& directory : c.directories) MakeDir(dir / directory);
  if (!c.packet.empty()) WriteZip(dir / c.packet, StandardPacket());
  Entries left = c.left;
  std::sort(left.begin(), left.end());
  ExpectRun(dir, RunKestranIn(dir.path, c.arguments),
            Expect(kConsoleStart + c.out).Err(c.err).Left(left));
  if (!c.directories.empty()) {
    EXPECT_EQ(DirectoryEntries(dir / c.directories[0]), c.leftIn);
  }
}

TEST_F(RunControl, RunsThatStopBeforeTheScan) {
  const std::string path90(90, 'p');
  const std::string work94(94, 'w');
  const std::string unzip102 = "unzip -o -C" + std::string(91, ' ');
  const std::string unexpected = "Error:  unexpected line in config file.\nLine:   ";
  const std::vector<StopCase> cases = {
      // A packet that is not there stops the run before any command runs; nothing is made or
      // removed.
      {"missing packet",
       "",
       {},
       "",
       {"nope"},
       "",
       "kestran: File not found: nope (no such packet NOPE.QWK in the current directory, in any "
       "letter case)\n",
       {"KESTRAN.CFG"},
       {}},
      {"missing packet with a work directory",
       "WORKDIR=\"work\"\r\n",
       {"work"},
       "",
       {"nope"},
       "",
       "kestran: File not found: nope (no such packet NOPE.QWK in the current directory, in any "
       "letter case)\n",
       {"KESTRAN.CFG", "work"},
       {}},
      // Every argument is a packet of its own.
      {"two words are two packets",
       "",
       {},
       "MY BBS.QWK",
       {"my", "bbs"},
       "",
       "kestran: File not found: my (no such packet MY.QWK in the current directory, in any letter "
       "case)\n"
       "kestran: File not found: bbs (no such packet BBS.QWK in the current directory, in any "
       "letter case)\n",
       {"KESTRAN.CFG", "MY BBS.QWK"},
       {}},
      // A work directory that is not there stops the run before anything is unpacked.
      {"missing work directory",
       "WORKDIR=\"missing\"\r\n",
       {},
       "mybbs.qwk",
       {"mybbs"},
       "",
       "kestran: Path not found: missing/ (the work directory)\n",
       {"KESTRAN.CFG", "mybbs.qwk"},
       {}},
      // An unexpected line stops the run before anything is unpacked.
      {"unexpected line",
       "FOO=\"1\"\r\n",
       {},
       "mybbs.qwk",
       {"mybbs"},
       unexpected + "FOO=\"1\"\n",
       "kestran: KESTRAN.CFG:1: unexpected line: FOO=\"1\"\n",
       {"KESTRAN.CFG", "mybbs.qwk"},
       {}},
      {"unexpected line among known ones",
       "DATABASE=\"other.txt\"\r\n  foo=\"1\"  \r\nQWKPATH=\"qwk\"\r\n",
       {},
       "mybbs.qwk",
       {"mybbs"},
       unexpected + "FOO=\"1\"\n",
       "kestran: KESTRAN.CFG:2: unexpected line: foo=\"1\"\n",
       {"KESTRAN.CFG", "mybbs.qwk"},
       {}},
      {"a blank before the equals sign",
       "QWKPATH =\"qwk\"\r\n",
       {},
       "mybbs.qwk",
       {"mybbs"},
       unexpected + "QWKPATH =\"QWK\"\n",
       "kestran: KESTRAN.CFG:1: unexpected line: QWKPATH =\"qwk\" (no blank may stand before "
       "\"=\")\n",
       {"KESTRAN.CFG", "mybbs.qwk"},
       {}},
      {"no equals sign after a comment and a tab",
       "; comment\r\n\tFOO=\"tab\"\r\nDatabase \"x.txt\"\r\n",
       {},
       "mybbs.qwk",
       {"mybbs"},
       unexpected + "DATABASE \"X.TXT\"\n",
       "kestran: KESTRAN.CFG:3: unexpected line: Database \"x.txt\"\n",
       {"KESTRAN.CFG", "mybbs.qwk"},
       {}},
      // Command texts over 124 characters stop the run.
      {"QWKPATH of 90 characters",
       "QWKPATH=\"" + path90 + "\"\r\n",
       {path90},
       path90 + "/mybbs.qwk",
       {"mybbs"},
       "",
       "kestran: Illegal function call: unzip -o -C " + path90 + "/MYBBS.QWK MESSAGES.DAT\n",
       {"KESTRAN.CFG", path90},
       {"mybbs.qwk"}},
      {"UNARCHIVE of 102 characters",
       "UNARCHIVE=\"" + unzip102 + "\"\r\n",
       {},
       "mybbs.qwk",
       {"mybbs"},
       "",
       "kestran: Illegal function call: " + unzip102 + " MYBBS.QWK MESSAGES.DAT\n",
       {"KESTRAN.CFG", "mybbs.qwk"},
       {}},
      // The move is too long: it is found before the unarchiver runs, so nothing is extracted.
      {"WORKDIR of 94 characters",
       "WORKDIR=\"" + work94 + "\"\r\n",
       {work94},
       "mybbs.qwk",
       {"mybbs"},
       "",
       "kestran: Illegal function call: MOVE MESSAGES.DAT " + work94 + "/MESSAGES.DAT\n",
       {"KESTRAN.CFG", "mybbs.qwk", work94},
       {}},
  };
  for (const StopCase& c : cases) ExpectStop(c);

  // A value of negative length is an illegal function call; the hint shows the line as it
  // should be.
  const std::pair<std::string, std::string> negative[] = {
      {"MAXZONE=3", "MAXZONE=\"3\""}, {"QWKPATH=", "QWKPATH=\"\""},
      {"qwkpath=\"", "qwkpath=\"\""}, {"DATABASE=", "DATABASE=\"\""},
      {"WORKDIR=\"", "WORKDIR=\"\""}, {"UNARCHIVE=x", "UNARCHIVE=\"x\""},
      {"TWIT=\"", "TWIT=\"\""},
  };
  for (const auto& [line, hint] : negative) {
    ExpectStop({line,
                "; comment\r\n" + line + "\r\n",
                {},
                "mybbs.qwk",
                {"mybbs"},
                "",
                "kestran: Illegal function call: " + line +
                    "\nkestran: KESTRAN.CFG:2: the value stands between double quotes: " + hint +
                    "\n",
                {"KESTRAN.CFG", "mybbs.qwk"},
                {}});
  }
}

TEST_F(RunControl, MissingConfigurationFile) {
  TempDir dir;
  WriteZip(dir / "mybbs.qwk", StandardPacket());
  const std::string lookedFor = std::filesystem::canonical(dir.path).string() + "/KESTRAN.CFG";
  ExpectRun(dir, RunKestranIn(dir.path, {"mybbs"}),
            Expect(kConsoleStart)
                .Err("kestran: File not found: KESTRAN.CFG\nkestran: looked for " + lookedFor +
                     "; a commented example is " KESTRAN_EXAMPLE_CONFIG "\n")
                .Left({"mybbs.qwk"}));
}

// An empty argument beside an option changes nothing: the option does what it does alone, and
// nothing is read or made.
TEST(RunOptions, EmptyArgumentsBesideAnOptionChangeNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"", "--version"}, {"", "-h"}, {"--version", ""}, {"--help", "x"}};
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments.front() + "|" + arguments.back());
    const std::string option = arguments.front().empty() ? arguments.back() : arguments.front();
    TempDir alone;
    const RunResult expected = RunKestranIn(alone.path, {option});
    ASSERT_EQ(expected.status, 0);
    ASSERT_EQ(expected.err, "");
    ASSERT_NE(expected.out.find("KESTRAN version 1.3 by Venmoor\n"), std::string::npos);
    TempDir dir;
    ExpectRun(dir, RunKestranIn(dir.path, arguments), Expect(expected.out).Left({}));
  }
}

// ---------------------------------------------------------------------------------------------
// Settings that change what the scan finds

TEST_F(RunControl, MaxZoneIsTheTextBetweenTheFirstAndLastCharacterOfTheValue) {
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
    std::string err;  // the warnings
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
       one + three + two, ""},
      {"MAXZONE=\"32\"",
       ".....?\n"
       "Saving new entries to disk!\n"
       "\aFound 5 people to add... Database not found!\n"
       "Creating new database file KESTRAN.TXT...\n"
       "Found 5 messages with addresses, 1 messages without  ( 83 % success )\n"
       " 1 entries had bad zone numbers (over 32 )\n"
       " 5 new entries were added to the database   (total 5 entries)\n",
       four + one + seven + three + two, ""},
      // Without quotes the first and the last digit are dropped: 32 leaves nothing, that is 0 (no
      // limit), and 123 leaves 2. Standard error says so.
      {"MAXZONE=32",
       "......\n"
       "Saving new entries to disk!\n"
       "\aFound 6 people to add... Database not found!\n"
       "Creating new database file KESTRAN.TXT...\n"
       "Found 6 messages with addresses, 0 messages without  ( 100 % success )\n"
       " 6 new entries were added to the database   (total 6 entries)\n",
       forty + four + one + seven + three + two,
       "kestran: KESTRAN.CFG:1: warning: the value is not between double quotes: read as \"\"\n"
       "kestran: KESTRAN.CFG:1: warning: MAXZONE \"\" has no digits: read as 0, no zone limit\n"},
      {"maxzone=123",
       "..????\n"
       "Saving new entries to disk!\n"
       "\aFound 2 people to add... Database not found!\n"
       "Creating new database file KESTRAN.TXT...\n"
       "Found 2 messages with addresses, 4 messages without  ( 33 % success )\n"
       " 4 entries had bad zone numbers (over 2 )\n"
       " 2 new entries were added to the database   (total 2 entries)\n",
       one + two,
       "kestran: KESTRAN.CFG:1: warning: the value is not between double quotes: read as \"2\"\n" +
           OriginHint(33)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", c.line + "\r\n");
    WriteZip(dir / "mybbs.qwk", packet);
    ExpectRun(dir, RunKestranIn(dir.path, {"mybbs"}),
              Expect(kConsoleStart + Unzipped("mybbs.qwk") + c.scan + "\n")
                  .Err(c.err, 0)
                  .Database(DatabaseHeader(true) + c.database)
                  .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "mybbs.qwk"}));
  }
}

TEST_F(RunControl, YourNameLists) {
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
    bool mine[4];          // Ash, Birch, Cedar, Dogwood
    std::string err = "";  // the warning
  };
  const std::vector<Case> cases = {
      {"", {false, false, true, false}},  // the default: ALL
      {"YOURNAME=\"John Doe\", \"JD\"\r\n", {true, true, false, false}},
      {"yourname=\"john doe\"\"jd\"\r\n", {true, true, false, false}},
      {"YOURNAME=\r\n", {false, false, false, false}},
      {"YOURNAME=JD\r\n",
       {false, false, false, false},
       "kestran: KESTRAN.CFG:1: warning: the value is not between double quotes: read as no "
       "name\n"},
      {"YOURNAME=\"KEN\", \"ALL\"\r\nYOURNAME=\"JD\"\r\n", {false, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", c.config);
    WriteZip(dir / "mybbs.qwk", packet);
    ExpectRun(dir, RunKestranIn(dir.path, {"mybbs"}),
              Expect(kConsoleStart + Unzipped("mybbs.qwk") +
                     "....\n"
                     "Saving new entries to disk!\n"
                     "\aFound 4 people to add... Database not found!\n"
                     "Creating new database file KESTRAN.TXT...\n"
                     "Found 4 messages with addresses, 0 messages without  ( 100 % success )\n"
                     " 4 new entries were added to the database   (total 4 entries)\n"
                     "\n")
                  .Err(c.err, 0)
                  .Database(DatabaseHeader(true) + ash[c.mine[0]] + birch[c.mine[1]] +
                            cedar[c.mine[2]] + dogwood[c.mine[3]])
                  .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "mybbs.qwk"}));
  }
}

TEST_F(RunControl, TwitListHoldsOneHundredEntries) {
  std::string twits;
  for (int i = 1; i <= 99; ++i) twits += "TWIT=\"NOBODY, " + std::to_string(i) + "\"\r\n";
  twits += "Twit=\"Smith, John\"\r\n";  // the 100th

  {
    // After the 100th TWIT line the other keys are still read.
    TempDir dir;
    StandardSetup(dir, twits + "DATABASE=\"PEOPLE.TXT\"\r\n");
    ExpectRun(dir, RunKestranIn(dir.path, {"mybbs"}),
              Expect(kConsoleStart + Unzipped("mybbs.qwk") +
                     ".?\n"
                     "Saving new entries to disk!\n"
                     "\aFound 1 people to add... Database not found!\n"
                     "Creating new database file PEOPLE.TXT...\n"
                     "Found 1 messages with addresses, 1 messages without  ( 50 % success )\n"
                     " 1 twit messages were skipped.\n"
                     "1 new entry was added to the database   (total 1 entries)\n"
                     "\n")
                  .Database(DatabaseHeader(true) + kLee + "\r\n", "PEOPLE.TXT")
                  .Left({"KESTRAN.CFG", "PEOPLE.TXT", "PEOPLE.TXT.seen", "mybbs.qwk"}));
  }
  ExpectStop({"the 101st TWIT line",
              twits + "; the 101st:\r\ntwit=\"Lee, Ann\"\r\n",
              {},
              "mybbs.qwk",
              {"mybbs"},
              "Error:  unexpected line in config file.\nLine:   TWIT=\"LEE, ANN\"\n",
              "kestran: KESTRAN.CFG:102: unexpected line: twit=\"Lee, Ann\" (at most 100 TWIT "
              "lines)\n",
              {"KESTRAN.CFG", "mybbs.qwk"},
              {}});
}

// ---------------------------------------------------------------------------------------------
// Unarchivers of the user's choice (no ZIP packets: the packet is a bare message file)

TEST(Unarchiver, CustomUnarchiverGetsItsOptionsThenThePacketThenTheMember) {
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
    std::string warning;  // on standard error
  };
  const std::vector<Case> cases = {
      {"", {"mybbs"}, "mybbs.qwk", "mybbs.qwk", 0, ""},
      {"in box", {"it's mine"}, "IT'S MINE.QWK", "in box/IT'S MINE.QWK", 0, ""},
      // A warning of the unarchiver: the run goes on.
      {"",
       {"MyBbs"},
       "MYBBS.QWK",
       "MYBBS.QWK",
       1,
       "kestran: warning: exit status 1 of: STATUS=1 sh Unpack.sh -X --Keep 'MYBBS.QWK' "
       "'MESSAGES.DAT'\n"},
      // After "--" a name that begins with "-" is a packet; the unarchiver is given it with "./"
      // in front, so that it is never taken for an option.
      {"", {"--", "-x"}, "-X.QWK", "./-X.QWK", 0, ""},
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

    Entries left{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "Unpack.sh", "args.txt"};
    left.push_back(c.qwkPath.empty() ? c.file : c.qwkPath);
    std::sort(left.begin(), left.end());
    ExpectRun(dir, RunKestranIn(dir.path, c.arguments),
              Expect(kConsoleStart + "unpacking " + c.shown + "\n" + NewDatabaseScan("KESTRAN.TXT"))
                  .Err(c.warning, 0)
                  .Database(kStandardDatabase)
                  .Left(left));
    EXPECT_EQ(ReadFileBytes(dir / "args.txt"),
              "[-X]\n[--Keep]\n[" + c.shown + "]\n[MESSAGES.DAT]\n");
  }
}

TEST(Unarchiver, DefaultUnarchiverIsPkunzipWhereThereIsOne) {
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
    ExpectRun(
        dir, RunKestranIn(dir.path, {"mybbs"}, {"PATH=" + bin.path + ":" + std::getenv("PATH")}),
        Expect(kConsoleStart + "PKUNZIP mybbs.qwk\n" + NewDatabaseScan("KESTRAN.TXT"))
            .Database(kStandardDatabase)
            .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "args.txt", "mybbs.qwk"}));
    EXPECT_EQ(ReadFileBytes(dir / "args.txt"), "[mybbs.qwk]\n[MESSAGES.DAT]\n");
  }
  {
    // A configured command is run as it is, found or not; one that is not found stops the run.
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"PKUNZIP.EXE\"\r\n");
    WriteFileBytes(dir / "mybbs.qwk", StandardPacket());
    ExpectRun(dir, RunKestranIn(dir.path, {"mybbs"}),
              Expect(kConsoleStart)
                  .Err("sh: 1: PKUNZIP.EXE: not found\n"
                       "kestran: File not found: MESSAGES.DAT (PKUNZIP.EXE did not extract it from "
                       "MYBBS.QWK: exit status 127)\n")
                  .Left({"KESTRAN.CFG", "mybbs.qwk"}));
  }
}

}  // namespace
