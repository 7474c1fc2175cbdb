// The command line end to end: options, one packet per argument, several packets in one run, the
// configuration file named by -c, an absolute packet path, and the messages that tell the user
// what to do. Packets are real ZIP archives unpacked by the default unarchiver (Info-ZIP's
// `unzip -o -C`), or the message file itself given to `cp`. Every test compares the whole console
// output, standard error, the exit status, the database and the files left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expect_run.h"
#include "qwk_writer.h"
#include "test_support.h"

namespace {

const std::string kTryHelp = "Try 'kestran --help'.\n";

void MakeDir(const std::string& path) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

// A real ZIP packet at `archive` holding the messages as its member MESSAGES.DAT.
void WriteZipPacket(const std::string& archive, const std::vector<qwk::Message>& messages) {
  WriteZip(archive, qwk::BuildMessagesDat(messages), "MESSAGES.DAT");
}

std::string Unzipped(const std::string& archive) {
  return "Archive:  " + archive + "\n  inflating: MESSAGES.DAT            \n";
}

qwk::Message WithoutAddress(const std::string& from) {
  qwk::Message message;
  message.from = from;
  message.text = "No address in this one.\n--- none\n";
  return message;
}

// ONE.QWK: Smith to the user, Lee, and a message without an address. TWO.QWK: Smith again, with a
// newer message, and Ray, who is new. BAD.QWK: Kay, then Lee with a month 13, which stops its save.
const std::vector<qwk::Message> kOne = {
    qwk::FidoMessage("John Smith", "SYSOP", "2:5020/1.5"),
    qwk::FidoMessage("ann lee", "ALL", "1:234/567", "03-14-95", "21:07"),
    WithoutAddress("Bob Kay")};
const std::vector<qwk::Message> kTwo = {
    qwk::FidoMessage("JOHN SMITH", "ALL", "2:5020/1.5", "06-01-95", "08:00"),
    qwk::FidoMessage("Carl Ray", "SYSOP", "3:633/1", "02-02-95", "10:10")};
const std::vector<qwk::Message> kBad = {
    qwk::FidoMessage("Bob Kay", "ALL", "1:1/1"),
    qwk::FidoMessage("ann lee", "ALL", "1:234/567", "13-14-95", "21:07")};

const std::string kConfig = "YOURNAME=\"SYSOP\"\r\n";

const std::string kOneScan =
    "..?\n"
    "Saving new entries to disk!\n"
    "\aFound 2 people to add... Database not found!\n"
    "Creating new database file KESTRAN.TXT...\n"
    "Found 2 messages with addresses, 1 messages without  ( 66 % success )\n"
    " 2 new entries were added to the database   (total 2 entries)\n"
    "\n";
const std::string kTwoScanAfterOne =
    "..\n"
    "Saving new entries to disk!\n"
    "Found 2 people to add to database file KESTRAN.TXT...\n"
    "Found 2 messages with addresses, 0 messages without  ( 100 % success )\n"
    "1 new entry was added to the database   (total 3 entries)\n"
    "\n";

// The database after ONE.QWK and TWO.QWK, title time masked.
const std::string kOneAndTwo =
    DatabaseHeader(false) +
    "1:234/567         Lee, Ann                 03-14-95 21:07     1      \r\n"
    "3:633/1         * Ray, Carl                02-02-95 10:10     1     1\r\n"
    "2:5020/1.5      * Smith, John              06-01-95 08:00     2     1\r\n";

void SetUpPackets(const TempDir& dir) {
  WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
  WriteZipPacket(dir / "ONE.QWK", kOne);
  WriteZipPacket(dir / "TWO.QWK", kTwo);
}

TEST(CommandLine, TwoPacketsInOneRunAreTwoRunsOneAfterTheOther) {
  SKIP_WITHOUT_ZIP();
  TempDir apart;
  SetUpPackets(apart);
  const RunResult first = RunKestranIn(apart.path, {"one"});
  const RunResult second = RunKestranIn(apart.path, {"two"});
  ExpectRun(apart, first, Expect(kBanner + kReading + Unzipped("ONE.QWK") + kOneScan));
  ExpectRun(apart, second, Expect(kBanner + kReading + Unzipped("TWO.QWK") + kTwoScanAfterOne));

  TempDir together;
  SetUpPackets(together);
  const RunResult both = RunKestranIn(together.path, {"one", "two"});
  ExpectRun(together, both,
            Expect(kBanner + kReading + Unzipped("ONE.QWK") + kOneScan + Unzipped("TWO.QWK") +
                   kTwoScanAfterOne));
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(together / "KESTRAN.TXT")), kOneAndTwo);
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(together / "KESTRAN.TXT")),
            MaskTitleTime(ReadFileBytes(apart / "KESTRAN.TXT")));
  EXPECT_EQ(DirectoryEntries(together.path),
            (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "ONE.QWK", "TWO.QWK"}));
}

// A packet that stops ends only itself: the others are merged as if it had not been given, and
// the exit status tells that one stopped.
TEST(CommandLine, APacketThatStopsEndsOnlyItself) {
  SKIP_WITHOUT_ZIP();
  struct Case {
    const char* label;
    std::string middle;
    std::string out;  // what the middle packet writes on standard output
    std::string err;
  };
  const std::vector<Case> cases = {
      {"missing", "nope", "",
       "kestran: File not found: nope (no such packet NOPE.QWK in the current directory, in any "
       "letter case)\n"},
      {"bad date in a save", "bad",
       Unzipped("BAD.QWK") + "..\n"
                             "Saving new entries to disk!\n"
                             "Found 2 people to add to database file KESTRAN.TXT...\n"
                             "ERROR:  Bad month in date, value = 13 \n",
       "kestran: bad date-time \"13-14-9521:07\" of Lee, Ann (1:234/567), in a message of the "
       "packet\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    SetUpPackets(dir);
    WriteZipPacket(dir / "BAD.QWK", kBad);
    const RunResult result = RunKestranIn(dir.path, {"one", c.middle, "two"});
    ExpectRun(dir, result,
              Expect(kBanner + kReading + Unzipped("ONE.QWK") + kOneScan + c.out +
                     Unzipped("TWO.QWK") + kTwoScanAfterOne)
                  .Err(c.err));
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kOneAndTwo);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"BAD.QWK", "KESTRAN.CFG", "KESTRAN.TXT",
                                                   "KESTRAN.TXT.seen", "ONE.QWK", "TWO.QWK"}));
  }
}

TEST(CommandLine, ArgumentsEmptyAfterTheRuleArePassedOver) {
  SKIP_WITHOUT_ZIP();
  TempDir dir;
  SetUpPackets(dir);
  const RunResult result = RunKestranIn(dir.path, {"", "  one  ", "   ", "two", std::string("\r")});
  ExpectRun(dir, result,
            Expect(kBanner + kReading + Unzipped("ONE.QWK") + kOneScan + Unzipped("TWO.QWK") +
                   kTwoScanAfterOne));
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kOneAndTwo);
}

// A wrong command line writes two lines on standard error and nothing else, and touches nothing:
// not the packet, not the database, not even the configuration file.
TEST(CommandLine, UsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "unknown option: --bogus"},
      {{"-V"}, "unknown option: -V"},
      {{"TEST", "-V"}, "unknown option: -V"},  // an option after a packet is still an option
      {{"-"}, "unknown option: -"},
      {{"-hc"}, "unknown option: -hc"},
      {{"--config=KESTRAN.CFG", "TEST"}, "unknown option: --config=KESTRAN.CFG"},
      {{"-c"}, "missing FILE after -c"},
      {{"TEST", "--config"}, "missing FILE after --config"},
      {{"-c", "", "TEST"}, "missing FILE after -c"},
      {{"--bogus", "--help"}, "unknown option: --bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    TempDir dir;
    const std::string packet = qwk::BuildMessagesDat(kOne);
    const std::string database = DatabaseHeader(false);
    WriteFileBytes(dir / "TEST.QWK", packet);
    WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"cp\"\r\n");
    WriteOldDatabase(dir / "KESTRAN.TXT", database);
    const RunResult result = RunKestranIn(dir.path, c.arguments);
    ExpectRun(dir, result, Expect("").Err("kestran: " + c.problem + "\n" + kTryHelp, 2));
    EXPECT_EQ(DirectoryEntries(dir.path),
              (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "TEST.QWK"}));
    EXPECT_EQ(ReadFileBytes(dir / "TEST.QWK"), packet);
    EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), database);
    EXPECT_EQ(LedgerBytes(dir / "KESTRAN.TXT.seen"), EmptyLedgerFor(database));
  }
}

// After "--" every argument is a packet, and one that begins with "-" reaches the unarchiver as a
// path that cannot be taken for an option.
TEST(CommandLine, DoubleDashEndsTheOptions) {
  TempDir dir;
  WriteFileBytes(dir / "Unpack.sh", "printf '%s|' \"$@\" >>args.txt; cp \"$@\"\n");
  WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"sh Unpack.sh\"\r\nYOURNAME=\"SYSOP\"\r\n");
  WriteFileBytes(dir / "-X.QWK", qwk::BuildMessagesDat({kOne[0]}));
  WriteFileBytes(dir / "--HELP.QWK", qwk::BuildMessagesDat({kOne[1]}));
  const RunResult result = RunKestranIn(dir.path, {"--", "-x", "--help"});
  const std::string scanOfOne =
      "Found 1 messages with addresses, 0 messages without  ( 100 % "
      "success )\n";
  ExpectRun(dir, result,
            Expect(kBanner + kReading + ".\nSaving new entries to disk!\n" +
                   "\aFound 1 people to add... Database not found!\n"
                   "Creating new database file KESTRAN.TXT...\n" +
                   scanOfOne +
                   "1 new entry was added to the database   (total 1 entries)\n\n"
                   ".\nSaving new entries to disk!\n"
                   "Found 1 people to add to database file KESTRAN.TXT...\n" +
                   scanOfOne + "1 new entry was added to the database   (total 2 entries)\n\n"));
  EXPECT_EQ(ReadFileBytes(dir / "args.txt"), "./-X.QWK|MESSAGES.DAT|./--HELP.QWK|MESSAGES.DAT|");
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
            DatabaseHeader(false) +
                "1:234/567         Lee, Ann                 03-14-95 21:07     1      \r\n"
                "2:5020/1.5      * Smith, John              01-15-94 12:30     1     1\r\n");
}

// -c and --config name the configuration file; the paths in it are still taken from the current
// directory, and the file read is the one the database may not be.
TEST(CommandLine, ConfigurationFileFromTheCommandLine) {
  SKIP_WITHOUT_ZIP();
  for (const std::string option : {"-c", "--config"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    MakeDir(dir / "settings");
    MakeDir(dir / "run");
    MakeDir(dir / "run/in");
    WriteFileBytes(dir / "settings/kestran.conf",
                   kConfig + "QWKPATH=\"in\"\r\nDATABASE=\"people.txt\"\r\n");
    WriteFileBytes(dir / "run/KESTRAN.CFG", "this file is not read\r\n");
    WriteZipPacket(dir / "run/in/ONE.QWK", kOne);
    const RunResult result = RunKestranIn(dir / "run", {option, "../settings/kestran.conf", "one"});
    ExpectRun(dir, result,
              Expect(kBanner + kReading + Unzipped("in/ONE.QWK") +
                     "..?\n"
                     "Saving new entries to disk!\n"
                     "\aFound 2 people to add... Database not found!\n"
                     "Creating new database file people.txt...\n"
                     "Found 2 messages with addresses, 1 messages without  ( 66 % "
                     "success )\n"
                     " 2 new entries were added to the database   (total 2 entries)\n"
                     "\n"));
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "run/people.txt")),
              DatabaseHeader(true) +
                  "1:234/567         Lee, Ann                 03-14-95 21:07     1      \r\n"
                  "2:5020/1.5      * Smith, John              01-15-94 12:30     1     1\r\n");
    EXPECT_EQ(DirectoryEntries(dir / "run"),
              (Entries{"KESTRAN.CFG", "in", "people.txt", "people.txt.seen"}));
    EXPECT_EQ(DirectoryEntries(dir / "settings"), Entries{"kestran.conf"});
  }

  // A database that is the configuration file read would be replaced by the directory, whether the
  // file is named as it is or through a symbolic link to it.
  for (const std::string configName : {"../my.cfg", "../link.cfg"}) {
    SCOPED_TRACE(configName);
    TempDir dir;
    const std::string config = "UNARCHIVE=\"cp\"\r\nDATABASE=\"../my.cfg\"\r\n";
    MakeDir(dir / "run");
    WriteFileBytes(dir / "my.cfg", config);
    ASSERT_EQ(symlink("my.cfg", (dir / "link.cfg").c_str()), 0);
    WriteFileBytes(dir / "run/TEST.QWK", qwk::BuildMessagesDat(kOne));
    const RunResult result = RunKestranIn(dir / "run", {"-c", configName, "test"});
    ExpectRun(dir, result,
              Expect(kBanner + kReading)
                  .Err("kestran: Bad file name: ../my.cfg (the database cannot be the "
                       "configuration file " +
                       configName + ")\n"));
    EXPECT_EQ(ReadFileBytes(dir / "my.cfg"), config);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"link.cfg", "my.cfg", "run"}));
    EXPECT_EQ(DirectoryEntries(dir / "run"), Entries{"TEST.QWK"});
  }
}

// Options alone read no configuration: without a packet the usage text ends the run.
TEST(CommandLine, NoPacketAfterTheOptions) {
  TempDir dir;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-c", "missing.cfg"}, std::vector<std::string>{"--"},
        std::vector<std::string>{"--", " "}}) {
    const RunResult result = RunKestranIn(dir.path, arguments);
    ExpectRun(dir, result,
              Expect(kBanner + "Usage:  KESTRAN <filename>, where filename is the name of the\n"
                               ".QWK file to be scanned.  You can leave off the .QWK extension.\n"
                               "\n"));
  }
  EXPECT_EQ(DirectoryEntries(dir.path), Entries{});
}

// A packet path that begins with "/" names the packet itself, whatever QWKPATH says.
TEST(CommandLine, AbsolutePacketPathIgnoresQwkPath) {
  SKIP_WITHOUT_ZIP();
  TempDir dir;
  TempDir elsewhere;
  MakeDir(dir / "qwk");
  WriteFileBytes(dir / "KESTRAN.CFG", kConfig + "QWKPATH=\"qwk\"\r\n");
  WriteZipPacket(elsewhere / "one.qwk", kOne);
  const RunResult result = RunKestranIn(dir.path, {elsewhere / "one"});
  // The name is upper-cased as every packet name is; the lookup finds the file's own letter case.
  ExpectRun(dir, result, Expect(kBanner + kReading + Unzipped(elsewhere / "one.qwk") + kOneScan));
  EXPECT_EQ(DirectoryEntries(dir.path),
            (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "qwk"}));
  EXPECT_EQ(DirectoryEntries(elsewhere.path), Entries{"one.qwk"});

  // A missing one is named as it was typed, and so is where it was looked for.
  const RunResult missing = RunKestranIn(dir.path, {"/nowhere/at/all"});
  ExpectRun(dir, missing,
            Expect(kBanner + kReading)
                .Err("kestran: File not found: /nowhere/at/all (no directory /nowhere/at/, in any "
                     "letter case)\n"));
}

// A packet name with a "/" in it is a path from the current directory, as the shell completes
// `qwk/*.qwk`; only a bare name is looked for in QWKPATH. Each part of the path is found in any
// letter case, and ".QWK" is added to a name without a ".". qwk/qwk/one.qwk holds another packet,
// so a path put after QWKPATH would read it.
TEST(CommandLine, APacketNameWithASlashIsAPathFromTheCurrentDirectory) {
  SKIP_WITHOUT_ZIP();
  struct Case {
    const char* name;
    std::string directory;  // where the run starts, in the test's directory
    std::vector<std::string> arguments;
    std::string archive;  // the packet read, as unzip names it
  };
  const std::vector<Case> cases = {
      {"a path as the shell completes qwk/*.qwk", "", {"qwk/one.qwk"}, "qwk/one.qwk"},
      {"its parts in another letter case, .QWK added", "", {"QWK/ONE"}, "qwk/one.qwk"},
      {"a bare name lies in QWKPATH", "", {"one"}, "qwk/one.qwk"},
      {"a path beside QWKPATH", "", {"sub/one.qwk"}, "sub/one.qwk"},
      {"a path through ./", "", {"./sub/one.qwk"}, "./sub/one.qwk"},
      {"a path through ../ from another directory",
       "run",
       {"-c", "../KESTRAN.CFG", "../sub/one.qwk"},
       "../sub/one.qwk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig + "QWKPATH=\"qwk\"\r\n");
    MakeDir(dir / "qwk");
    MakeDir(dir / "qwk/qwk");
    MakeDir(dir / "sub");
    MakeDir(dir / "run");
    WriteZipPacket(dir / "qwk/one.qwk", kOne);
    WriteZipPacket(dir / "sub/one.qwk", kOne);
    WriteZipPacket(dir / "qwk/qwk/one.qwk", kTwo);
    const std::string runDirectory = c.directory.empty() ? dir.path : dir / c.directory;
    const RunResult result = RunKestranIn(runDirectory, c.arguments);
    EXPECT_EQ(result.out, kBanner + kReading + Unzipped(c.archive) + kOneScan);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(FileExists(runDirectory + "/KESTRAN.TXT"));
  }
}

// A stop names what the user typed, where it looked and why, after the failure text: a packet that
// is not there, an archive that unzip cannot read, an export into a directory. Nothing is left
// behind and no database is made.
TEST(CommandLine, MessagesNameWhatWasTypedWhereItLookedAndWhy) {
  SKIP_WITHOUT_ZIP();
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> arguments;
    std::string out;       // besides the console start of a run
    std::string lastLine;  // the last line on standard error: kestran's own
  };
  const std::string noCase = ", in any letter case)\n";
  const std::vector<Case> cases = {
      {"a name with a . is looked for as typed, in QWKPATH",
       "QWKPATH=\"qwk\"\r\n",
       {"chainik-plian.qwk"},
       "",
       "kestran: File not found: chainik-plian.qwk (no such packet in qwk/" + noCase},
      {"a name without a . gets .QWK",
       "",
       {"mybbs"},
       "",
       "kestran: File not found: mybbs (no such packet MYBBS.QWK in the current directory" +
           noCase},
      {"a path is looked for in its own directory, not in QWKPATH",
       "QWKPATH=\"elsewhere\"\r\n",
       {"qwk/nope.qwk"},
       "",
       "kestran: File not found: qwk/nope.qwk (no such packet in qwk/" + noCase},
      {"a path through a directory that is not there",
       "",
       {"nodir/one.qwk"},
       "",
       "kestran: File not found: nodir/one.qwk (no directory nodir/" + noCase},
      {"a QWKPATH that is not there",
       "QWKPATH=\"gone\"\r\n",
       {"one"},
       "",
       "kestran: File not found: one (no directory gone/" + noCase},
      {"a directory as the packet",
       "",
       {"qwk/d.qwk"},
       "",
       "kestran: File not found: qwk/d.qwk (is a directory, not a packet)\n"},
      {"a FIFO as the packet",
       "",
       {"qwk/fifo.qwk"},
       "",
       "kestran: File not found: qwk/fifo.qwk (is no regular file)\n"},
      {"no ZIP archive at all: unzip's status 9",
       "",
       {"qwk/broken.qwk"},
       "Archive:  qwk/broken.qwk\n",
       "kestran: File not found: MESSAGES.DAT (qwk/broken.qwk is no ZIP archive: unzip -o -C gave "
       "exit status 9)\n"},
      {"a damaged central directory: unzip's status 3",
       "",
       {"qwk/damaged.qwk"},
       "Archive:  qwk/damaged.qwk\n",
       "kestran: File not found: MESSAGES.DAT (qwk/damaged.qwk is a damaged ZIP archive: unzip -o "
       "-C gave exit status 3)\n"},
      {"a command of the user's own keeps its status alone",
       "UNARCHIVE=\"sh Fail.sh\"\r\n",
       {"qwk/broken.qwk"},
       "",
       "kestran: File not found: MESSAGES.DAT (sh Fail.sh did not extract it from QWK/BROKEN.QWK: "
       "exit status 9)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", c.config);
    MakeDir(dir / "qwk");
    MakeDir(dir / "qwk/d.qwk");
    ASSERT_EQ(mkfifo((dir / "qwk/fifo.qwk").c_str(), 0644), 0);
    WriteFileBytes(dir / "qwk/broken.qwk", "This is no archive.\r\n");
    WriteZipPacket(dir / "qwk/damaged.qwk", kOne);
    std::string damaged = ReadFileBytes(dir / "qwk/damaged.qwk");
    damaged[damaged.find("PK\x01\x02") + 1] = '\0';  // the central directory's signature
    WriteFileBytes(dir / "qwk/damaged.qwk", damaged);
    WriteFileBytes(dir / "Fail.sh", "exit 9\n");
    const Entries before = DirectoryEntries(dir.path);
    const RunResult result = RunKestranIn(dir.path, c.arguments);
    EXPECT_EQ(result.out, kConsoleStart + c.out);
    // What unzip itself writes before it stands above kestran's line.
    const std::size_t last = result.err.rfind('\n', result.err.size() - 2);
    EXPECT_EQ(last == std::string::npos ? result.err : result.err.substr(last + 1), c.lastLine);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(DirectoryEntries(dir.path), before);
    EXPECT_EQ(DirectoryEntries(dir / "qwk"),
              (Entries{"broken.qwk", "d.qwk", "damaged.qwk", "fifo.qwk"}));
  }

  // An export into a directory says so; the directory stays as it was.
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", "");
  WriteOldDatabase(dir / "KESTRAN.TXT", kOldHeader);
  MakeDir(dir / "exp");
  for (const std::string& output : {std::string("exp"), std::string("exp/")}) {
    const RunResult result = RunKestranIn(dir.path, {"--export", "csv", "--output", output});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "kestran: Path/File access error: " + output +
                              " (is a directory; --output names the file to write)\n");
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_EQ(DirectoryEntries(dir / "exp"), Entries{});
  EXPECT_EQ(DirectoryEntries(dir.path),
            (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "exp"}));
}

// A missing configuration file: the failure text, then where it was looked for and where the
// example lies. The run stops before any packet.
TEST(ConfigurationMessages, MissingFileSaysWhereItLookedAndWhereTheExampleIs) {
  TempDir dir;
  MakeDir(dir / "run");
  WriteFileBytes(dir / "run/TEST.QWK", qwk::BuildMessagesDat(kOne));
  const std::string run = std::filesystem::canonical(dir / "run").string();
  const std::string example = KESTRAN_EXAMPLE_CONFIG;
  struct Case {
    std::vector<std::string> options;
    std::string failure;
    std::string lookedFor;
  };
  const std::vector<Case> cases = {
      {{}, "File not found: KESTRAN.CFG", run + "/KESTRAN.CFG"},
      {{"-c", "my.cfg"}, "File not found: my.cfg", run + "/my.cfg"},
      {{"--config", "../none/my.cfg"}, "Path not found: ../none/my.cfg", run + "/../none/my.cfg"},
      {{"-c", "/nowhere/my.cfg"}, "Path not found: /nowhere/my.cfg", "/nowhere/my.cfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("test");
    arguments.push_back("test");  // a stop in the configuration ends the whole run
    const RunResult result = RunKestranIn(dir / "run", arguments);
    ExpectRun(dir, result,
              Expect(kBanner + kReading)
                  .Err("kestran: " + c.failure + "\nkestran: looked for " + c.lookedFor +
                       "; a commented example is " + example + "\n"));
    EXPECT_EQ(DirectoryEntries(dir / "run"), Entries{"TEST.QWK"});
  }
}

// A configuration file that is a directory (or a link to one) says so, and the run stops before any
// packet.
TEST(ConfigurationMessages, ADirectoryIsNoConfigurationFile) {
  TempDir dir;
  MakeDir(dir / "conf");
  MakeDir(dir / "KESTRAN.CFG");
  ASSERT_EQ(symlink("conf", (dir / "link").c_str()), 0);
  WriteFileBytes(dir / "TEST.QWK", qwk::BuildMessagesDat(kOne));
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-c", "conf"}, std::vector<std::string>{"-c", "link"},
        std::vector<std::string>{}}) {
    const std::string name = options.empty() ? "KESTRAN.CFG" : options[1];
    SCOPED_TRACE(name);
    std::vector<std::string> arguments = options;
    arguments.push_back("test");
    ExpectRun(dir, RunKestranIn(dir.path, arguments),
              Expect(kBanner + kReading)
                  .Err("kestran: Path/File access error: " + name +
                       " (a directory, not a configuration file)\n")
                  .Left({"KESTRAN.CFG", "conf", "link"}));
  }
}

// A configuration that is no regular file (a pipe, -c <(...), or a device) is read so far as a
// configuration can be long, 1 MiB: /dev/zero would otherwise be read without end.
TEST(ConfigurationMessages, APipeOrADeviceIsReadSoFarAsAConfigurationCanBeLong) {
  TempDir dir;
  TempDir output;
  WriteFileBytes(dir / "OTHER.TXT",
                 kOldHeader +
                     "1:1/1             Adams, Alice             01-01-94 10:00     3"
                     "      \r\n");
  ASSERT_EQ(symlink("/dev/zero", (dir / "KESTRAN.CFG").c_str()), 0);
  const std::string mebibyteOfComment = "head -c 1048574 /dev/zero | tr '\\0' '#'; printf '\\r\\n'";
  struct Case {
    const char* name;
    std::string command;  // its standard output is the configuration, read as /dev/stdin
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
  };
  const std::string tooLong =
      " (more than 1 MiB, from a pipe or a device: no configuration file)\n";
  const std::string top =
      "NAME                         MSGS    YOUR  NEWEST            ADDRESSES\n"
      "Adams, Alice                    3       0  1994-01-01 10:00  1:1/1\n";
  const std::vector<Case> cases = {
      {"/dev/zero",
       "",
       {"-c", "/dev/zero", "test"},
       kConsoleStart,
       "kestran: Path/File access error: /dev/zero" + tooLong,
       1},
      {"KESTRAN.CFG a link to /dev/zero",
       "",
       {"test"},
       kConsoleStart,
       "kestran: Path/File access error: KESTRAN.CFG" + tooLong,
       1},
      {"a pipe",
       "printf 'DATABASE=\"OTHER.TXT\"\\r\\n'",
       {"-c", "/dev/stdin", "--top", "1"},
       top,
       "",
       0},
      {"a pipe of more than 1 MiB",
       "(" + mebibyteOfComment + "; printf 'DATABASE=\"OTHER.TXT\"')",
       {"-c", "/dev/stdin", "--top", "1"},
       "",
       "kestran: Path/File access error: /dev/stdin" + tooLong,
       1},
      {"a pipe of exactly 1 MiB",
       "(head -c 1048554 /dev/zero | tr '\\0' '#'; printf '\\r\\nDATABASE=\"OTHER.TXT\"')",
       {"-c", "/dev/stdin", "--top", "1"},
       top,
       "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = c.command.empty() ? "" : c.command + " | ";
    line += "'" + std::string(KESTRAN_BINARY) + "'";
    for (const std::string& argument : c.arguments) line += " '" + argument + "'";
    if (c.command.empty()) line += " </dev/null";
    const int status =
        RunShellIn(dir.path, line + " >'" + (output / "out") + "' 2>'" + (output / "err") + "'");
    EXPECT_EQ(ReadFileBytes(output / "out"), c.out);
    EXPECT_EQ(ReadFileBytes(output / "err"), c.err);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "OTHER.TXT"}));
  }
}

// An unexpected line: the two lines on standard output as the program has always written them, and
// on standard error the file as named, the line's number and the line as written.
TEST(ConfigurationMessages, UnexpectedLineNamesTheFileAndTheLine) {
  std::string twits;
  for (int i = 0; i < 100; ++i) twits += "TWIT=\"T, " + std::to_string(i) + "\"\n";
  struct Case {
    std::vector<std::string> options;
    std::string config;
    std::string reduced;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{},
       "QWKPATH=\"\"\r\n; a comment\r\n  Databse=\"x.Txt\"  \r\n",
       "DATABSE=\"X.TXT\"",
       "KESTRAN.CFG:4: unexpected line: Databse=\"x.Txt\""},
      {{"-c", "conf/my.cfg"},
       "\n\r\n\rQwkPath =\"in\"\n",
       "QWKPATH =\"IN\"",
       "conf/my.cfg:5: unexpected line: QwkPath =\"in\" (no blank may stand before \"=\")"},
      {{},
       "; the 101st\r\n" + twits + "twit=\"Lee, Ann\"\r\n",
       "TWIT=\"LEE, ANN\"",
       "KESTRAN.CFG:103: unexpected line: twit=\"Lee, Ann\" (at most 100 TWIT lines)"},
      {{},
       "AddressFrom=\"First\"\r\n",
       "ADDRESSFROM=\"FIRST\"",
       "KESTRAN.CFG:2: unexpected line: AddressFrom=\"First\" (the value is \"LASTBLOCK\", "
       "\"ORIGIN\" or \"HEADERS\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    TempDir dir;
    MakeDir(dir / "conf");
    WriteFileBytes(dir / "TEST.QWK", qwk::BuildMessagesDat(kOne));
    WriteFileBytes(dir / (c.options.empty() ? "KESTRAN.CFG" : c.options[1]),
                   "UNARCHIVE=\"cp\"\r\n" + c.config);
    std::vector<std::string> arguments = c.options;
    arguments.push_back("test");
    const RunResult result = RunKestranIn(dir.path, arguments);
    ExpectRun(dir, result,
              Expect(kBanner + kReading +
                     "Error:  unexpected line in config file.\n"
                     "Line:   " +
                     c.reduced + "\n")
                  .Err("kestran: " + c.err + "\n"));
    const Entries left = c.options.empty() ? Entries{"KESTRAN.CFG", "conf"} : Entries{"conf"};
    EXPECT_EQ(EntriesBesideThePacket(dir.path), left);
  }
}

// A setting that reads otherwise than it is written is taken as it reads, with one warning line on
// standard error: standard output, the files and the exit status are those of a run with the
// setting written as it reads (or without it, where it can never have an effect).
TEST(ConfigurationMessages, SettingsThatReadOtherwiseThanWrittenWarn) {
  const std::vector<qwk::Message> packet = {
      qwk::FidoMessage("Biff Wilson", "ALEX NEWCOMER", "1:1/1"),
      qwk::FidoMessage("Ann Lee", "ALL", "7:7/7")};
  const std::string quotes = "warning: the value is not between double quotes: read as ";
  const std::string noComma =
      "\" has no comma, but a name of two or more words reads \"LAST, FIRST\"";
  struct Case {
    std::string lines;      // after UNARCHIVE="cp", so the first is line 2
    std::string asItReads;  // the same settings, written as they read
    std::string err;        // after "kestran: KESTRAN.CFG:"
  };
  const std::vector<Case> cases = {
      {"twit=WILSON, BIFF", "TWIT=\"ILSON, BIF\"", "2: " + quotes + "\"ILSON, BIF\""},
      {"DATABASE=PEOPLE.TXT", "DATABASE=\"EOPLE.TX\"", "2: " + quotes + "\"EOPLE.TX\""},
      {"MAXZONE=\"6\" ; six", "MAXZONE=\"6\" ; si\"", "2: " + quotes + "\"6\" ; SI\""},
      {"YOURNAME=ALEX NEWCOMER", "YOURNAME=", "2: " + quotes + "no name"},
      {"MAXZONE=\"abc\"", "",
       "2: warning: MAXZONE \"ABC\" has no digits: read as 0, no zone limit"},
      {"TWIT=\"Biff Wilson\"", "", "2: warning: TWIT \"BIFF WILSON" + noComma},
      {"TWIT=\"Wilson\"", "", "2: warning: TWIT \"WILSON" + noComma},
      // Each warning names its own line.
      {"; two\r\nTWIT=\"\"\r\nMaxZone=xy\r\n", "",
       "3: warning: TWIT \"" + noComma + "\nkestran: KESTRAN.CFG:4: " + quotes +
           "\"\"\nkestran: KESTRAN.CFG:4: warning: MAXZONE \"\" has no digits: read as 0, no zone "
           "limit"},
      // What reads as written gets no warning.
      {"TWIT=\"WILSON*\"", "TWIT=\"WILSON*\"", ""},
      {"TWIT=\"Wilson, Biff\"", "TWIT=\"Wilson, Biff\"", ""},
      {"MAXZONE=\"&HF\"", "MAXZONE=\"&HF\"", ""},
      {"YOURNAME=", "YOURNAME=", ""},
      {"QWKPATH=\"\"", "QWKPATH=\"\"", ""},
  };
  // The files a run left besides the packet and the configuration, title times masked, and the
  // ledger's parts but its manifests, which name the database by its bytes and its title line.
  const auto files = [](const TempDir& dir) {
    std::vector<std::string> contents;
    for (const std::string& name : EntriesBesideThePacket(dir.path)) {
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".seen") == 0) {
        for (const std::string& part : DirectoryEntries(dir / name)) {
          if (part.rfind("manifest", 0) == 0) continue;
          contents.push_back(name + "/" + part + ": " + ReadFileBytes(dir / name + "/" + part));
        }
      } else if (name != "KESTRAN.CFG") {
        contents.push_back(name + ": " + MaskTitleTime(ReadFileBytes(dir / name)));
      }
    }
    return contents;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TempDir warned;
    TempDir plain;
    for (const TempDir* dir : {&warned, &plain}) {
      WriteFileBytes(*dir / "TEST.QWK", qwk::BuildMessagesDat(packet));
      WriteFileBytes(*dir / "KESTRAN.CFG",
                     "UNARCHIVE=\"cp\"\r\n" + (dir == &warned ? c.lines : c.asItReads) + "\r\n");
    }
    const RunResult result = RunKestranIn(warned.path, {"test"});
    const RunResult expected = RunKestranIn(plain.path, {"test"});
    EXPECT_EQ(expected.err, "");
    ExpectRun(
        warned, result,
        Expect(expected.out).Err(c.err.empty() ? "" : "kestran: KESTRAN.CFG:" + c.err + "\n", 0));
    EXPECT_EQ(expected.status, 0);
    EXPECT_EQ(files(warned), files(plain));
    EXPECT_FALSE(files(warned).empty());
  }
}

// A value without its quotes: the failure text, then the place and the line as it should be.
TEST(ConfigurationMessages, ValueWithoutQuotesSaysHowToWriteIt) {
  struct Case {
    std::string line;
    std::string failure;  // what the failure text names
    std::string written;  // the line as it should be
  };
  const std::vector<Case> cases = {
      {"MAXZONE=6", "MAXZONE=6", "MAXZONE=\"6\""},
      {"maxzone=", "MAXZONE=", "maxzone=\"\""},
      {"QwkPath=\"", "QwkPath=\"", "QwkPath=\"\""},
      {"UNARCHIVE=x", "UNARCHIVE=x", "UNARCHIVE=\"x\""},
      {"twit=\"", "TWIT=\"", "twit=\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    WriteFileBytes(dir / "TEST.QWK", qwk::BuildMessagesDat(kOne));
    WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"cp\"\r\n; comment\r\n" + c.line + "\r\n");
    const RunResult result = RunKestranIn(dir.path, {"test"});
    ExpectRun(dir, result,
              Expect(kBanner + kReading)
                  .Err("kestran: Illegal function call: " + c.failure +
                       "\nkestran: KESTRAN.CFG:3: the value stands between double quotes: " +
                       c.written + "\n"));
    EXPECT_EQ(EntriesBesideThePacket(dir.path), Entries{"KESTRAN.CFG"});
  }
}

}  // namespace
