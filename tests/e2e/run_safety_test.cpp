// A run that can be trusted, end to end on the real binary: a packet that cannot be unpacked stops
// the run before the scan and changes nothing; a message file that a stopped run left is never
// scanned; two runs never share a database or a work directory; a run that stops or is killed
// leaves the database as it was before the run; files planted in a shared work directory are
// never read or written through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "expect_run.h"
#include "qwk_writer.h"
#include "test_support.h"

namespace {

const std::string kUnzippedSafe = "Archive:  SAFE.QWK\n  inflating: messages.dat            \n";

// A database of two people that every test starts from; a run that stops must leave it as it is.
const std::string kOldDatabase =
    kOldHeader +
    "1:1/1             Adams, Alice             01-01-94 10:00     3      \r\n"
    "9:9/9             Young, Yves              09-09-94 09:09     1      \r\n";

void MakeDir(const std::string& path, mode_t mode = 0755) {
  ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

std::string OnePersonPacket(const std::string& from, const std::string& address) {
  return qwk::BuildMessagesDat({qwk::FidoMessage(from, "ALL", address)});
}

// The packet SAFE: Baker, new to the database, and Adams once more.
std::string SafePacket() {
  return qwk::BuildMessagesDat({qwk::FidoMessage("BOB BAKER", "ALL", "2:2/2"),
                                qwk::FidoMessage("ALICE ADAMS", "ALL", "1:1/1")});
}
const std::string kSafeScan =
    "..\n"
    "Saving new entries to disk!\n"
    "Found 2 people to add to database file KESTRAN.TXT...\n"
    "Found 2 messages with addresses, 0 messages without  ( 100 % success )\n"
    "1 new entry was added to the database   (total 3 entries)\n"
    "\n";
const std::string kSafeDatabase =
    DatabaseHeader(false) +
    "1:1/1           * Adams, Alice             01-15-94 12:30     4     1\r\n"
    "2:2/2           * Baker, Bob               01-15-94 12:30     1     1\r\n"
    "9:9/9             Young, Yves              09-09-94 09:09     1      \r\n";

// ---------------------------------------------------------------------------------------------
// Unpacking: every way it can fail, with the real unzip

TEST(RunSafety, UnpackingThatFailsStopsBeforeTheScanAndChangesNothing) {
  SKIP_WITHOUT_ZIP();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string config;
    std::vector<std::string> environment;
    std::string out;  // besides the console start
    std::string err;
    int status;
    Entries left;  // besides KESTRAN.CFG, KESTRAN.TXT and the case's own files
  };
  const std::vector<Case> cases = {
      {"a packet that is not there",
       {"smaple"},
       "",
       {},
       "",
       "kestran: File not found: smaple (no such packet SMAPLE.QWK in the current directory, in "
       "any letter case)\n",
       1,
       {}},
      {"a text file as the packet",
       {"x"},
       "",
       {},
       "Archive:  X.QWK\n",
       "  End-of-central-directory signature not found.  Either this file is not\n"
       "  a zipfile, or it constitutes one disk of a multi-part archive.  In the\n"
       "  latter case the central directory and zipfile comment will be found on\n"
       "  the last disk(s) of this archive.\n"
       "unzip:  cannot find zipfile directory in one of X.QWK or\n"
       "        X.QWK.zip, and cannot find X.QWK.ZIP, period.\n"
       "kestran: File not found: MESSAGES.DAT (X.QWK is no ZIP archive: unzip -o -C gave exit "
       "status 9)\n",
       1,
       {}},
      {"a ZIP without MESSAGES.DAT",
       {"nomsg"},
       "",
       {},
       "Archive:  NOMSG.QWK\n",
       "caution: filename not matched:  MESSAGES.DAT\n"
       "kestran: File not found: MESSAGES.DAT (unzip -o -C did not extract it from NOMSG.QWK: "
       "exit status 11)\n",
       1,
       {}},
      {"a directory as the packet",
       {"d"},
       "",
       {},
       "",
       "kestran: File not found: d (is a directory, not a packet)\n",
       1,
       {}},
      {"no unzip on PATH",
       {"safe"},
       "",
       {"PATH=/nonexistent-kestran-bin"},
       "",
       "sh: 1: unzip: not found\n"
       "kestran: File not found: MESSAGES.DAT (unzip -o -C did not extract it from SAFE.QWK: "
       "exit status 127)\n",
       1,
       {}},
      // unzip writes what it inflated before it finds the CRC wrong; that file is removed.
      {"a MESSAGES.DAT that fails its CRC",
       {"crc"},
       "",
       {},
       "Archive:  CRC.QWK\n extracting: messages.dat            ",
       " bad CRC 6d6c6cf7  (should be b00d1ec5)\n"
       "kestran: Path/File access error: MESSAGES.DAT (CRC.QWK is a damaged ZIP archive: unzip "
       "-o -C gave exit status 2)\n",
       1,
       {}},
      // Exit status 1 is a warning: the run goes on with what was extracted.
      {"an unarchiver that warns and extracts",
       {"safe"},
       "UNARCHIVE=\"sh Warn.sh\"\r\n",
       {},
       kSafeScan,
       "kestran: warning: exit status 1 of: sh Warn.sh 'SAFE.QWK' 'MESSAGES.DAT'\n",
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", c.config);
    WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
    WriteFileBytes(dir / "X.QWK", "This is no archive.\r\n");
    WriteZip(dir / "SAFE.QWK", SafePacket());
    TempDir other;
    WriteFileBytes(other / "other.txt", "not the message file\n");
    ASSERT_EQ(RunShellIn(other.path, "zip -q -X nomsg.zip other.txt"), 0);
    WriteFileBytes(dir / "NOMSG.QWK", ReadFileBytes(other / "nomsg.zip"));
    WriteZip(dir / "CRC.QWK", SafePacket(), "messages.dat", true);
    std::string crc = ReadFileBytes(dir / "CRC.QWK");
    crc[30 + 12 + 200] = static_cast<char>(crc[30 + 12 + 200] ^ 0x55);  // a byte of the member
    WriteFileBytes(dir / "CRC.QWK", crc);
    MakeDir(dir / "D.QWK");
    WriteFileBytes(dir / "Warn.sh", "unzip -q -o -C \"$1\" \"$2\"\nexit 1\n");
    const Entries before = DirectoryEntries(dir.path);

    const RunResult result = RunKestranIn(dir.path, c.arguments, c.environment);
    if (std::string(c.name) == "a MESSAGES.DAT that fails its CRC") {
      // The CRC values depend on the byte changed; the line of the run is what matters here.
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.out, kConsoleStart + c.out);
      EXPECT_NE(result.err.find(" bad CRC "), std::string::npos) << result.err;
      EXPECT_EQ(result.err.substr(result.err.find("\nkestran: ") + 1),
                c.err.substr(c.err.find("kestran: ")));
    } else {
      ExpectRun(dir, result, Expect(kConsoleStart + c.out).Err(c.err, c.status));
    }
    if (c.status == 0) {
      EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kSafeDatabase);
    } else {
      EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), kOldDatabase);
    }
    // Nothing is left behind: no message file, no old copy, no work file.
    EXPECT_EQ(DirectoryEntries(dir.path), before);
  }
}

TEST(RunSafety, AnEmptyMessageFileIsAnEmptyScan) {
  SKIP_WITHOUT_ZIP();
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", "");
  WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
  WriteZip(dir / "EMPTY.QWK", "");
  const RunResult result = RunKestranIn(dir.path, {"empty"});
  ExpectRun(dir, result,
            Expect(kConsoleStart +
                   "Archive:  EMPTY.QWK\n extracting: messages.dat            \n"
                   "\n"
                   "Found 0 messages with addresses, 0 messages without  ( 0 % success )\n"
                   "No new entries were added to the database   (total 2 entries)\n"
                   "\n"));
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), kOldDatabase);
  EXPECT_EQ(LedgerBytes(dir / "KESTRAN.TXT.seen"), EmptyLedgerFor(kOldDatabase));
  EXPECT_EQ(DirectoryEntries(dir.path),
            (Entries{"EMPTY.QWK", "KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
}

// ---------------------------------------------------------------------------------------------
// A message file left by a stopped run

TEST(RunSafety, StaleMessageFilesAreNeverMerged) {
  SKIP_WITHOUT_ZIP();
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", "WORKDIR=\"work\"\r\n");
  WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
  MakeDir(dir / "work");
  // What stopped runs left, in the current and in the work directory, in both letter cases.
  const std::string stale = OnePersonPacket("STALE SENDER", "3:3/3");
  WriteFileBytes(dir / "MESSAGES.DAT", stale);
  WriteFileBytes(dir / "work/messages.dat", stale);
  WriteFileBytes(dir / "work/MESSAGES.DAT", stale);

  const RunResult missing = RunKestranIn(dir.path, {"safe"});
  ExpectRun(dir, missing,
            Expect(kConsoleStart)
                .Err("kestran: File not found: safe (no such packet SAFE.QWK in the current "
                     "directory, in any letter case)\n"));
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), kOldDatabase);

  WriteZip(dir / "SAFE.QWK", SafePacket());
  const RunResult good = RunKestranIn(dir.path, {"safe"});
  ExpectRun(dir, good, Expect(kConsoleStart + kUnzippedSafe + kSafeScan));
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kSafeDatabase);
  EXPECT_EQ(DirectoryEntries(dir.path),
            (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "SAFE.QWK", "work"}));
  EXPECT_EQ(DirectoryEntries(dir / "work"), Entries{});
}

// ---------------------------------------------------------------------------------------------
// One run at a time

// The unarchiver of the lock tests, Slow.sh: it unpacks as unzip does; then, when HELD_IN names a
// folder, it writes "started" into the FIFO "started" there and waits for a line from the FIFO
// "go", so that the test decides how long the run holds its locks.
const std::string kHeldUnzip =
    "unzip -q -o -C \"$1\" \"$2\"\n"
    "if [ -n \"${HELD_IN:-}\" ]; then\n"
    "  echo started >\"$HELD_IN/started\"\n"
    "  read go <\"$HELD_IN/go\"\n"
    "fi\n";
const std::string kHeldUnarchiver = "UNARCHIVE=\"sh Slow.sh\"\r\n";

struct HeldRun {
  std::string
      reached;  // "started" when the run reached its unarchiver, "ended" when it ended first
  int status = -1;
  std::string out;
  std::string err;
};

// What the held run wrote and its exit status, to be checked as any run's.
RunResult Result(const HeldRun& held) {
  return {held.status, held.out, held.err};
}

// Runs kestran in the directory and, while its unarchiver holds it there, the shell text
// `meanwhile` (where $reached is what the run reached and $held its process id); then lets the run
// go on and waits for it. The shell opens both FIFOs read-write before anything starts, so that no
// open blocks: a run that ends without reaching its unarchiver writes "ended" instead, and the test
// never hangs.
HeldRun RunHeld(const std::string& directory, const TempDir& scratch,
                const std::string& meanwhile) {
  const std::string binary = KESTRAN_BINARY;
  const std::string s = "'" + scratch.path + "/";
  // The run's process id is written by the shell that then becomes kestran, before it starts.
  const std::string script =
      "mkfifo " + s + "started' " + s + "go' && exec 3<>" + s + "started' 4<>" + s +
      "go' || exit 1\n"
      "(cd '" +
      directory + "' && HELD_IN='" + scratch.path +
      "' sh -c 'echo $$ >\"$HELD_IN/pid\" && exec \"$0\" safe' '" + binary + "' </dev/null >" + s +
      "out' 2>" + s + "err'; echo $? >" + s + "status'; echo ended >" + s +
      "started') 3<&- 4<&- &\n"
      "read reached <&3\n"
      "echo \"$reached\" >" +
      s +
      "reached'\n"
      "held=$(cat " +
      s + "pid')\n" + meanwhile +
      "\n"
      "echo go >&4\n"
      "wait\n";
  EXPECT_EQ(RunShellIn(scratch.path, script), 0);
  HeldRun run;
  run.reached = ReadFileBytes(scratch / "reached");
  run.reached.pop_back();
  run.status = std::atoi(ReadFileBytes(scratch / "status").c_str());
  run.out = ReadFileBytes(scratch / "out");
  run.err = ReadFileBytes(scratch / "err");
  return run;
}

// A second run in the other directory while the first holds its locks.
struct PairResult {
  HeldRun first;
  RunResult second;
};
PairResult RunPair(const std::string& directoryA, const std::string& directoryB,
                   const TempDir& scratch) {
  const std::string binary = KESTRAN_BINARY;
  const std::string s = "'" + scratch.path + "/";
  PairResult result;
  result.first = RunHeld(directoryA, scratch,
                         "(cd '" + directoryB + "' && '" + binary + "' safe </dev/null >" + s +
                             "out2' 2>" + s + "err2'; echo $? >" + s + "status2') 3<&- 4<&-");
  result.second.status = std::atoi(ReadFileBytes(scratch / "status2").c_str());
  result.second.out = ReadFileBytes(scratch / "out2");
  result.second.err = ReadFileBytes(scratch / "err2");
  return result;
}

TEST(RunSafety, TwoRunsAtOnceOnOneDatabase) {
  SKIP_WITHOUT_ZIP();
  struct Layout {
    const char* name;
    bool twoWorkDirectories;
  };
  for (const Layout layout :
       {Layout{"one work directory", false}, Layout{"two work directories", true}}) {
    SCOPED_TRACE(layout.name);
    TempDir dir;
    TempDir scratch;
    WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
    std::string directoryA = dir.path;
    std::string directoryB = dir.path;
    if (layout.twoWorkDirectories) {
      directoryA = dir / "a";
      directoryB = dir / "b";
      MakeDir(directoryA);
      MakeDir(directoryB);
    }
    for (const std::string& directory : {directoryA, directoryB}) {
      const std::string database =
          layout.twoWorkDirectories ? "DATABASE=\"../KESTRAN.TXT\"\r\n" : "";
      WriteFileBytes(directory + "/KESTRAN.CFG", kHeldUnarchiver + database);
      WriteFileBytes(directory + "/Slow.sh", kHeldUnzip);
      WriteZip(directory + "/SAFE.QWK", SafePacket());
    }
    const PairResult result = RunPair(directoryA, directoryB, scratch);
    const std::string databaseName = layout.twoWorkDirectories ? "../KESTRAN.TXT" : "KESTRAN.TXT";
    std::string scan = kSafeScan;
    if (layout.twoWorkDirectories) {
      scan.replace(scan.find("KESTRAN.TXT"), 11, databaseName);
    }
    EXPECT_EQ(result.first.reached, "started");
    ExpectRun(dir, Result(result.first), Expect(kConsoleStart + scan));
    ExpectRun(dir, result.second,
              Expect(kConsoleStart)
                  .Err("kestran: the database " + databaseName +
                       " is in use: another kestran run holds it\n"));
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kSafeDatabase);
    for (const std::string& directory : {directoryA, directoryB}) {
      EXPECT_EQ(DirectoryEntries(directory),
                layout.twoWorkDirectories ? (Entries{"KESTRAN.CFG", "SAFE.QWK", "Slow.sh"})
                                          : (Entries{"KESTRAN.CFG", "KESTRAN.TXT",
                                                     "KESTRAN.TXT.seen", "SAFE.QWK", "Slow.sh"}));
    }
  }
}

TEST(RunSafety, TwoRunsAtOnceInOneWorkDirectory) {
  SKIP_WITHOUT_ZIP();
  // Two databases, one work directory: the second run finds the work directory locked.
  TempDir dir;
  TempDir scratch;
  MakeDir(dir / "work");
  for (const char* name : {"a", "b"}) {
    const std::string directory = dir / name;
    MakeDir(directory);
    WriteFileBytes(directory + "/KESTRAN.CFG", kHeldUnarchiver + "WORKDIR=\"../work\"\r\n");
    WriteFileBytes(directory + "/Slow.sh", kHeldUnzip);
    WriteZip(directory + "/SAFE.QWK", SafePacket());
  }
  const PairResult result = RunPair(dir / "a", dir / "b", scratch);
  EXPECT_EQ(result.first.reached, "started");
  EXPECT_EQ(result.first.status, 0);
  ExpectRun(dir, result.second,
            Expect(kConsoleStart)
                .Err("kestran: the work directory ../work/ is in use: another kestran run holds "
                     "it\n"));
  EXPECT_TRUE(FileExists(dir / "a/KESTRAN.TXT"));
  EXPECT_FALSE(FileExists(dir / "b/KESTRAN.TXT"));
  EXPECT_EQ(DirectoryEntries(dir / "work"), Entries{});
}

TEST(RunSafety, AKilledRunNeitherBlocksTheNextNorLeavesItsFiles) {
  SKIP_WITHOUT_ZIP();
  TempDir dir;
  TempDir scratch;
  WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
  WriteFileBytes(dir / "KESTRAN.CFG", kHeldUnarchiver);
  WriteFileBytes(dir / "Slow.sh", kHeldUnzip);
  WriteZip(dir / "SAFE.QWK", SafePacket());
  // What a run killed in the middle of a save leaves: its unfinished work files and old copy.
  WriteFileBytes(dir / ".KESTRAN.TXT.new-a1B2c3", "half a database");
  WriteFileBytes(dir / ".KESTRAN.TMP.new-x9Y8z7", "half a copy");
  WriteFileBytes(dir / ".MESSAGES.DAT.new-q1W2e3", "half a move");
  // The run is killed while its unarchiver, having unpacked, holds it.
  const HeldRun killed =
      RunHeld(dir.path, scratch, "[ \"$reached\" != started ] || kill -9 \"$held\"");
  EXPECT_EQ(killed.reached, "started");
  EXPECT_EQ(killed.status, 128 + 9);
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), kOldDatabase);

  WriteFileBytes(dir / "KESTRAN.CFG", "");
  const RunResult next = RunKestranIn(dir.path, {"safe"});
  ExpectRun(dir, next, Expect(kConsoleStart + kUnzippedSafe + kSafeScan));
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kSafeDatabase);
  EXPECT_EQ(DirectoryEntries(dir.path),
            (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "SAFE.QWK", "Slow.sh"}));
}

// Every entry under the directory, with what it holds: a file's bytes, a link's target.
std::vector<std::string> Snapshot(const std::string& root, const std::string& under = "") {
  std::vector<std::string> entries;
  for (const std::string& name : DirectoryEntries(root + "/" + under)) {
    const std::string relative = under + name;
    const std::string path = root + "/" + relative;
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    if (S_ISDIR(info.st_mode)) {
      entries.push_back(relative + "/");
      const std::vector<std::string> inner = Snapshot(root, relative + "/");
      entries.insert(entries.end(), inner.begin(), inner.end());
    } else if (S_ISLNK(info.st_mode)) {
      char target[4096];
      const ssize_t length = readlink(path.c_str(), target, sizeof target);
      entries.push_back(relative + " -> " + std::string(target, static_cast<std::size_t>(length)));
    } else {
      entries.push_back(relative + ": " + ReadFileBytes(path));
    }
  }
  return entries;
}

TEST(RunSafety, TwoRunsThatShareOnlyTheCurrentDirectory) {
  SKIP_WITHOUT_ZIP();
  // Each run has its own database and work directory, but both unarchivers would extract into the
  // one current directory. The first run's unarchiver starts the second, so the second runs while
  // the first is inside its unarchiver, and must find the current directory locked.
  TempDir dir;
  TempDir scratch;
  for (const char* name : {"dba", "dbb", "worka", "workb"}) MakeDir(dir / name);
  WriteOldDatabase(dir / "dba/KESTRAN.TXT", kOldDatabase);
  WriteOldDatabase(dir / "dbb/KESTRAN.TXT", kOldDatabase);
  WriteFileBytes(
      dir / "KESTRAN.CFG",
      "UNARCHIVE=\"sh Nested.sh\"\r\nWORKDIR=\"worka\"\r\nDATABASE=\"dba/KESTRAN.TXT\"\r\n");
  WriteFileBytes(dir / "B.CFG", "WORKDIR=\"workb\"\r\nDATABASE=\"dbb/KESTRAN.TXT\"\r\n");
  WriteFileBytes(dir / "Nested.sh",
                 "\"$KESTRAN\" -c B.CFG other </dev/null >\"$SCRATCH/out\" 2>\"$SCRATCH/err\"\n"
                 "echo $? >\"$SCRATCH/status\"\n"
                 "unzip -q -o -C \"$1\" \"$2\"\n");
  WriteZip(dir / "SAFE.QWK", SafePacket());
  WriteZip(dir / "OTHER.QWK", OnePersonPacket("OTTO OTHER", "7:7/7"));
  const Entries before = DirectoryEntries(dir.path);
  const std::vector<std::string> secondDatabase = Snapshot(dir / "dbb");

  const RunResult first = RunKestranIn(
      dir.path, {"safe"}, {"KESTRAN=" + std::string(KESTRAN_BINARY), "SCRATCH=" + scratch.path});
  std::string scan = kSafeScan;
  scan.replace(scan.find("KESTRAN.TXT"), 11, "dba/KESTRAN.TXT");
  ExpectRun(dir, first, Expect(kConsoleStart + scan));
  char* current = realpath(dir.path.c_str(), nullptr);
  ASSERT_NE(current, nullptr);
  const std::string currentName = current;
  free(current);
  EXPECT_EQ(ReadFileBytes(scratch / "out"), kConsoleStart);
  EXPECT_EQ(ReadFileBytes(scratch / "err"), "kestran: the current directory " + currentName +
                                                " is in use: another kestran run holds it\n");
  EXPECT_EQ(ReadFileBytes(scratch / "status"), "1\n");
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "dba/KESTRAN.TXT")), kSafeDatabase);
  EXPECT_EQ(Snapshot(dir / "dbb"), secondDatabase);
  EXPECT_EQ(DirectoryEntries(dir.path), before);
  for (const char* name : {"worka", "workb"}) EXPECT_EQ(DirectoryEntries(dir / name), Entries{});
}

// ---------------------------------------------------------------------------------------------
// All of a packet or none of it

// 1,200 senders with addresses: saves at 500, at 1,000 and at the end.
std::vector<qwk::Message> ManySenders(int count) {
  std::vector<qwk::Message> messages;
  for (int n = 1; n <= count; ++n) {
    char from[32];
    char address[32];
    std::snprintf(from, sizeof from, "SENDER S%04d", n);
    std::snprintf(address, sizeof address, "1:%d/1", n);
    messages.push_back(qwk::FidoMessage(from, "ALL", address));
  }
  return messages;
}

TEST(RunSafety, AStopInTheThirdSaveLeavesTheDatabaseAsBeforeTheRun) {
  TempDir dir;
  std::vector<qwk::Message> messages = ManySenders(1200);
  // The 1,100th sender's date is no date: the third save stops on it.
  messages[1099].date = "13-45-99";
  messages[1099].time = "99:99";
  WriteFileBytes(dir / "TEST.QWK", qwk::BuildMessagesDat(messages));
  WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"cp\"\r\n");
  WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
  const RunResult result = RunKestranIn(dir.path, {"TEST"});
  const std::string marks(500, '.');
  ExpectRun(dir, result,
            Expect(kConsoleStart + marks + "\nSaving new entries to disk!\n" +
                   "Found 500 people to add to database file KESTRAN.TXT...\n" + marks +
                   "\nSaving new entries to disk!\n" +
                   "Found 500 people to add to database file KESTRAN.TXT...\n" +
                   std::string(200, '.') + "\nSaving new entries to disk!\n" +
                   "Found 200 people to add to database file KESTRAN.TXT...\n" +
                   "ERROR:  Bad month in date, value = 13 \n")
                .Err("kestran: bad date-time \"13-45-9999:99\" of S1100, Sender (1:1100/1), in a "
                     "message of "
                     "the packet\n"));
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), kOldDatabase);
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TMP"), kOldDatabase);
  EXPECT_EQ(LedgerBytes(dir / "KESTRAN.TXT.seen"), EmptyLedgerFor(kOldDatabase));
  // A stop leaves the old copy and the message file, and none of the saves' work files.
  EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "KESTRAN.TMP", "KESTRAN.TXT",
                                                 "KESTRAN.TXT.seen", "MESSAGES.DAT", "TEST.QWK"}));
}

TEST(RunSafety, AFileSizeLimitIsADiskFull) {
  // The limit is set by the shell, which leaves SIGXFSZ as it is: the program must not die of it.
  TempDir dir;
  WriteFileBytes(dir / "TEST.QWK", qwk::BuildMessagesDat(ManySenders(300)));
  WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"ln\"\r\n");  // a link writes nothing
  const std::string binary = KESTRAN_BINARY;
  ASSERT_EQ(RunShellIn(dir.path, "ulimit -f 16; '" + binary +
                                     "' TEST </dev/null >out.txt 2>err.txt; echo $? >status.txt"),
            0);
  EXPECT_EQ(ReadFileBytes(dir / "err.txt"), "kestran: Disk full: KESTRAN.TXT\n");
  EXPECT_EQ(ReadFileBytes(dir / "status.txt"), "1\n");
  EXPECT_EQ(DirectoryEntries(dir.path), (Entries{"KESTRAN.CFG", "MESSAGES.DAT", "TEST.QWK",
                                                 "err.txt", "out.txt", "status.txt"}));
}

// ---------------------------------------------------------------------------------------------
// Files that are not the run's own

TEST(RunSafety, FilesPlantedInASharedWorkDirectoryAreNeverUsed) {
  SKIP_WITHOUT_ZIP();
  if (geteuid() != 0) SKIP_OR_FAIL_IN_CI("needs root, to act as two users");
  struct Case {
    const char* name;
    std::string sharedParent;  // where the world-writable sticky directory is made
    bool link;                 // a symbolic link is planted rather than a file
  };
  std::vector<Case> cases = {{"a planted file", "", false}, {"a planted link", "", true}};
  struct stat shm {};
  if (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode)) {
    // Another file system: the move is a copy there, which must not follow the link either.
    cases.push_back({"a planted link on another file system", "/dev/shm", true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    TempDir sharedBase;
    const std::string parent = c.sharedParent.empty() ? sharedBase.path : c.sharedParent;
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s/kestran-shared-XXXXXX", parent.c_str());
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string shared = pattern;
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(home.path.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sharedBase.path.c_str(), 0755), 0);
    // Another user (root here) plants MESSAGES.DAT there.
    const std::string planted = OnePersonPacket("PLANTED SENDER", "6:6/6");
    const std::string precious = sharedBase / "precious.txt";
    WriteFileBytes(precious, "someone else's file\n");
    if (c.link) {
      ASSERT_EQ(symlink(precious.c_str(), (shared + "/MESSAGES.DAT").c_str()), 0);
    } else {
      WriteFileBytes(shared + "/MESSAGES.DAT", planted);
    }
    WriteFileBytes(home / "KESTRAN.CFG", "WORKDIR=\"" + shared + "\"\r\n");
    WriteZip(home / "SAFE.QWK", SafePacket());
    RunResult result;
    if (!RunKestranAsNobody(home.path, "safe", result))
      SKIP_OR_FAIL_IN_CI("cannot run as another user");
    ExpectRun(home, result,
              Expect(kConsoleStart + kUnzippedSafe)
                  .Err("kestran: Permission denied: " + shared +
                       "/MESSAGES.DAT (MESSAGES.DAT could not be moved there)\n"));
    EXPECT_EQ(ReadFileBytes(precious), "someone else's file\n");
    if (!c.link) {
      EXPECT_EQ(ReadFileBytes(shared + "/MESSAGES.DAT"), planted);
    }
    EXPECT_FALSE(FileExists(home / "KESTRAN.TXT"));
    EXPECT_EQ(DirectoryEntries(home.path), (Entries{"KESTRAN.CFG", "SAFE.QWK"}));
    EXPECT_EQ(DirectoryEntries(shared), Entries{"MESSAGES.DAT"});
    RunShellIn("/", "rm -rf '" + shared + "'");
  }
}

TEST(RunSafety, AMemberThatIsALinkOrAFifoStopsTheRun) {
  SKIP_WITHOUT_ZIP();
  struct Case {
    const char* name;
    std::string config;
    std::string unarchiver;  // as the stop line names it
  };
  const std::vector<Case> cases = {
      {"a symbolic link to a missing path", "", "unzip -o -C"},
      {"a FIFO", "UNARCHIVE=\"sh Fifo.sh\"\r\n", "sh Fifo.sh"},
      {"a link to a FIFO", "UNARCHIVE=\"sh FifoLink.sh\"\r\n", "sh FifoLink.sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", c.config);
    WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
    // A ZIP whose member messages.dat is a symbolic link to a file that is not there.
    TempDir stage;
    ASSERT_EQ(symlink("made-by-the-scan", (stage / "messages.dat").c_str()), 0);
    ASSERT_EQ(RunShellIn(stage.path, "zip -q -X -y packet.zip messages.dat"), 0);
    WriteFileBytes(dir / "SAFE.QWK", ReadFileBytes(stage / "packet.zip"));
    WriteFileBytes(dir / "Fifo.sh", "mkfifo \"$2\"\n");
    WriteFileBytes(dir / "FifoLink.sh", "mkfifo pipe\nln -s pipe \"$2\"\n");
    const RunResult result = RunKestranIn(dir.path, {"safe"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "kestran: Path/File access error: MESSAGES.DAT (" + c.unarchiver +
                              " made no regular file of it from SAFE.QWK)\n");
    EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), kOldDatabase);
    // Nothing was made where the link points, and what the unarchiver made is removed.
    const Entries entries = DirectoryEntries(dir.path);
    for (const char* name : {"made-by-the-scan", "MESSAGES.DAT", "messages.dat"}) {
      EXPECT_EQ(std::count(entries.begin(), entries.end(), name), 0) << name;
    }
  }
}

TEST(RunSafety, APacketThatIsAFileOfTheRunIsRefusedBeforeAnythingIsRemovedOrRun) {
  // The unpacking removes each MESSAGES.DAT, the first save replaces KESTRAN.TMP, the clean-up
  // deletes both, the saves replace the database and its ledger, and a run removes the work files
  // a killed run left: a packet that is one of them would be lost, and the unarchiver "cp" would
  // copy it over the message file.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string file;  // the packet's file, made beside the run's own files
    std::string link;  // a symbolic link made to `file`, when not empty
    std::string err;
  };
  const auto refused = [](const std::string& path, const std::string& what) {
    return "kestran: Bad file name: " + path + " (the packet cannot be " + what + ")\n";
  };
  const std::string messageFile = "the work file MESSAGES.DAT";
  const std::string oldCopy = "the work file KESTRAN.TMP";
  const std::vector<Case> cases = {
      {"the database", {"kestran.txt"}, "", "", refused("KESTRAN.TXT", "the database KESTRAN.TXT")},
      {"the database through a link",
       {"db"},
       "",
       "DB.QWK",
       refused("DB.QWK", "the database KESTRAN.TXT")},
      {"the ledger",
       {"kestran.txt.seen"},
       "",
       "",
       refused("KESTRAN.TXT.SEEN", "the database's ledger KESTRAN.TXT.seen")},
      {"the new ledger of a commit",
       {"kestran.txt.seen.pending"},
       "KESTRAN.TXT.seen.pending",
       "",
       refused("KESTRAN.TXT.SEEN.PENDING", "the database's ledger KESTRAN.TXT.seen")},
      {"the configuration file",
       {"kestran.cfg"},
       "",
       "",
       refused("KESTRAN.CFG", "the configuration file KESTRAN.CFG")},
      {"MESSAGES.DAT", {"messages.dat"}, "MESSAGES.DAT", "", refused("MESSAGES.DAT", messageFile)},
      {"messages.dat", {"messages.dat"}, "messages.dat", "", refused("MESSAGES.DAT", messageFile)},
      {"Messages.Dat", {"MESSAGES.DAT"}, "Messages.Dat", "", refused("MESSAGES.DAT", messageFile)},
      {"./messages.dat",
       {"./messages.dat"},
       "messages.dat",
       "",
       refused("./MESSAGES.DAT", messageFile)},
      {"the work directory's messages.dat",
       {"work/messages.dat"},
       "work/messages.dat",
       "",
       refused("WORK/MESSAGES.DAT", messageFile)},
      {"a link to messages.dat", {"p"}, "messages.dat", "P.QWK", refused("P.QWK", messageFile)},
      {"a link named messages.dat",
       {"messages.dat"},
       "P.QWK",
       "messages.dat",
       refused("MESSAGES.DAT", messageFile)},
      {"KESTRAN.TMP", {"kestran.tmp"}, "KESTRAN.TMP", "", refused("KESTRAN.TMP", oldCopy)},
      {"the work directory's kestran.tmp",
       {"work/kestran.tmp"},
       "work/kestran.tmp",
       "",
       refused("WORK/KESTRAN.TMP", oldCopy)},
      {"a work file of a save",
       {".kestran.txt.new-abcdef"},
       ".KESTRAN.TXT.new-aBcDeF",
       "",
       refused(".KESTRAN.TXT.NEW-ABCDEF", "named as a work file .NAME.new-XXXXXX")},
      {"a work file of a move",
       {"work/.messages.dat.new-x1y2z3"},
       "work/.MESSAGES.DAT.new-x1y2z3",
       "",
       refused("WORK/.MESSAGES.DAT.NEW-X1Y2Z3", "named as a work file .NAME.new-XXXXXX")},
      // A later packet would be lost to the unpacking of an earlier one: neither is read.
      {"the second of two packets",
       {"safe", "messages.dat"},
       "messages.dat",
       "",
       refused("MESSAGES.DAT", messageFile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeDir(dir / "work");
    WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"cp\"\r\nWORKDIR=\"work\"\r\n");
    WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
    WriteFileBytes(dir / "SAFE.QWK", SafePacket());
    if (!c.file.empty()) WriteFileBytes(dir / c.file, OnePersonPacket("PACKET SENDER", "5:5/5"));
    if (!c.link.empty()) {
      const std::string target = c.file.empty() ? "KESTRAN.TXT" : c.file;
      ASSERT_EQ(symlink(target.c_str(), (dir / c.link).c_str()), 0);
    }
    const std::vector<std::string> before = Snapshot(dir.path);
    const RunResult result = RunKestranIn(dir.path, c.arguments);
    ExpectRun(dir, result, Expect(kConsoleStart).Err(c.err));
    EXPECT_EQ(Snapshot(dir.path), before);
  }
}

TEST(RunSafety, EveryLetterCaseOfTheMessageFileIsRemoved) {
  SKIP_WITHOUT_ZIP();
  // An archive may hold the member in several letter cases; unzip -C extracts them all. The run
  // scans MESSAGES.DAT and leaves none of them.
  TempDir stage;
  WriteFileBytes(stage / "MESSAGES.DAT", SafePacket());
  WriteFileBytes(stage / "messages.dat", OnePersonPacket("LOWER CASE", "4:4/4"));
  WriteFileBytes(stage / "Messages.Dat", OnePersonPacket("MIXED CASE", "4:4/5"));
  ASSERT_EQ(RunShellIn(stage.path, "zip -q -X p.zip MESSAGES.DAT messages.dat Messages.Dat"), 0);
  for (const std::string config : {"", "WORKDIR=\"work\"\r\n"}) {
    SCOPED_TRACE(config);
    TempDir dir;
    MakeDir(dir / "work");
    WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"unzip -q -o -C\"\r\n" + config);
    WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
    WriteFileBytes(dir / "SAFE.QWK", ReadFileBytes(stage / "p.zip"));
    const RunResult result = RunKestranIn(dir.path, {"safe"});
    ExpectRun(dir, result, Expect(kConsoleStart + kSafeScan));
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kSafeDatabase);
    EXPECT_EQ(DirectoryEntries(dir.path),
              (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "SAFE.QWK", "work"}));
    EXPECT_EQ(DirectoryEntries(dir / "work"), Entries{});
  }
}

// ---------------------------------------------------------------------------------------------
// Locks only the user can take, no leftovers, and a clean-up that fails no merged packet

// The mode of the lock file, or -1 when it is no regular file of its own.
int LockFileMode(const std::string& directory) {
  struct stat info {};
  if (lstat((directory + "/" + kRunLockFile).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return -1;
  }
  return static_cast<int>(info.st_mode & 07777);
}

TEST(RunSafety, TheLockIsALockFileOfTheUsersOwn) {
  SKIP_WITHOUT_ZIP();
  struct Case {
    const char* name;
    std::string lockFile;  // what stands at .kestran.lock before the run
    std::string err;
  };
  const std::string refused = "kestran: the database KESTRAN.TXT cannot be locked: its lock file ";
  const std::vector<Case> cases = {
      {"none yet", "", ""},
      {"one of the user's that others may write", "file 0666", ""},
      {"a symbolic link", "link", refused + ".kestran.lock is no regular file\n"},
      {"a directory", "directory", refused + ".kestran.lock is no regular file\n"},
      {"a FIFO", "fifo", refused + ".kestran.lock is no regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
    WriteFileBytes(dir / "KESTRAN.CFG", "");
    WriteZip(dir / "SAFE.QWK", SafePacket());
    const std::string lock = dir / kRunLockFile;
    if (c.lockFile == "file 0666") {
      WriteFileBytes(lock, "");
      ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
    } else if (c.lockFile == "link") {
      ASSERT_EQ(symlink("KESTRAN.TXT", lock.c_str()), 0);
    } else if (c.lockFile == "directory") {
      MakeDir(lock);
    } else if (c.lockFile == "fifo") {
      ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    }
    // A lock of the directory itself, which anyone who may read it can take, holds no run off.
    const int directory = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    ASSERT_EQ(flock(directory, LOCK_EX | LOCK_NB), 0);
    const RunResult result = RunKestranIn(dir.path, {"safe"});
    close(directory);
    EXPECT_EQ(result.err, c.err);
    if (c.err.empty()) {
      EXPECT_EQ(result.out, kConsoleStart + kUnzippedSafe + kSafeScan);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")), kSafeDatabase);
      // Kept for the next run, and no other user may open it.
      EXPECT_EQ(LockFileMode(dir.path), 0600);
    } else {
      EXPECT_EQ(result.out, kConsoleStart);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), kOldDatabase);
      EXPECT_EQ(DirectoryEntries(dir.path),
                (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "SAFE.QWK"}));
    }
  }
}

TEST(RunSafety, AnotherUserCanNeitherHoldTheLockNorBeTakenForARun) {
  SKIP_WITHOUT_ZIP();
  SKIP_WITHOUT_SECOND_USER();
  // Another user's lock file in a shared directory, and the user's own lock file that another
  // user would open to hold it: the first is named for what it is, the second cannot be opened.
  TempDir dir;
  WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
  WriteFileBytes(dir / "KESTRAN.CFG", "");
  WriteZip(dir / "SAFE.QWK", SafePacket());
  const std::string lock = dir / kRunLockFile;
  WriteFileBytes(lock, "");
  ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
  const RunResult refused = RunKestranIn(dir.path, {"safe"});
  EXPECT_EQ(refused.out, kConsoleStart);
  EXPECT_EQ(refused.err,
            "kestran: the database KESTRAN.TXT cannot be locked: its lock file .kestran.lock "
            "belongs to another user (uid 65534)\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), kOldDatabase);

  ASSERT_EQ(unlink(lock.c_str()), 0);
  const RunResult run = RunKestranIn(dir.path, {"safe"});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(LockFileMode(dir.path), 0600);
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  // Neither for writing, which the lock needs, nor for reading.
  EXPECT_NE(RunShellIn(dir.path, std::string(kAsNobody) + "sh -c ': >>.kestran.lock' 2>/dev/null"),
            0);
  EXPECT_NE(RunShellIn(dir.path, std::string(kAsNobody) + "sh -c ': <.kestran.lock' 2>/dev/null"),
            0);

  // A directory where the user may make no lock file: named for want of permission.
  RunResult denied;
  ASSERT_TRUE(RunKestranAsNobody(dir.path, "safe", denied));
  EXPECT_EQ(denied.out, kConsoleStart);
  EXPECT_EQ(denied.err,
            "kestran: Permission denied: .kestran.lock (the lock of the database KESTRAN.TXT)\n");
  EXPECT_EQ(denied.status, 1);
}

TEST(RunSafety, EveryRunRemovesWhatAStoppedOrKilledRunLeft) {
  SKIP_WITHOUT_ZIP();
  // Before its first packet, under its locks, a run removes the old copy and the message files
  // that a run stopped or killed after its unpacking left, also when it saves nothing itself.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool oldCopyIsALink;  // KESTRAN.TMP a second name of the database, as a first save makes it
    int status;
  };
  const std::vector<Case> cases = {
      {"a packet whose every message was counted before", {"safe"}, false, 0},
      {"the same with the old copy a link of the database", {"safe"}, true, 0},
      {"a packet that is not there", {"missing"}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeDir(dir / "work");
    WriteOldDatabase(dir / "KESTRAN.TXT", kOldDatabase);
    WriteFileBytes(dir / "KESTRAN.CFG", "WORKDIR=\"work\"\r\n");
    WriteZip(dir / "SAFE.QWK", SafePacket());
    ASSERT_EQ(RunKestranIn(dir.path, {"safe"}).status, 0);
    const std::string database = ReadFileBytes(dir / "KESTRAN.TXT");
    const std::string ledger = LedgerBytes(dir / "KESTRAN.TXT.seen");
    if (c.oldCopyIsALink) {
      ASSERT_EQ(link((dir / "KESTRAN.TXT").c_str(), (dir / "work/KESTRAN.TMP").c_str()), 0);
    } else {
      WriteFileBytes(dir / "work/kestran.tmp", kOldDatabase);
    }
    WriteFileBytes(dir / "work/MESSAGES.DAT", SafePacket());
    WriteFileBytes(dir / "messages.dat", SafePacket());
    WriteFileBytes(dir / ".KESTRAN.TXT.new-a1B2c3", "half a database");
    const RunResult result = RunKestranIn(dir.path, c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), database);
    EXPECT_EQ(LedgerBytes(dir / "KESTRAN.TXT.seen"), ledger);
    EXPECT_EQ(DirectoryEntries(dir.path),
              (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "SAFE.QWK", "work"}));
    EXPECT_EQ(DirectoryEntries(dir / "work"), Entries{});
  }
}

TEST(RunSafety, AWorkFileTheCleanUpCannotRemoveFailsNoMergedPacket) {
  SKIP_WITHOUT_ZIP();
  // HEADERS.DAT in the work directory that the run cannot remove: a directory of that name, and
  // (acting as a second user) another user's file in a shared work directory. The packet is
  // merged; the clean-up names the file and the exit status is 0.
  struct Case {
    const char* name;
    bool otherUser;
  };
  for (const Case c : {Case{"a directory", false}, Case{"another user's file", true}}) {
    SCOPED_TRACE(c.name);
    if (c.otherUser && !SecondUserAvailable()) SKIP_WITHOUT_SECOND_USER();
    TempDir home;
    TempDir shared;
    ASSERT_EQ(chmod(shared.path.c_str(), 01777), 0);
    ASSERT_EQ(chmod(home.path.c_str(), 0777), 0);
    const std::string headers = shared / "HEADERS.DAT";
    if (c.otherUser) {
      WriteFileBytes(headers, "[80]\r\nSenderNetAddr: 6:6/6\r\n");
    } else {
      MakeDir(headers);
    }
    WriteFileBytes(home / "KESTRAN.CFG",
                   "ADDRESSFROM=\"HEADERS\"\r\nWORKDIR=\"" + shared.path + "\"\r\n");
    WriteOldDatabase(home / "KESTRAN.TXT", kOldDatabase);
    WriteZip(home / "SAFE.QWK", SafePacket());
    RunResult result;
    if (c.otherUser) {
      ASSERT_EQ(RunShellIn("/", "chown -R 65534:65534 '" + home.path + "'"), 0);
      ASSERT_TRUE(RunKestranAsNobody(home.path, "safe", result));
    } else {
      result = RunKestranIn(home.path, {"safe"});
    }
    const std::string reason = c.otherUser ? "a file of another user" : "not a regular file";
    EXPECT_EQ(result.out, kConsoleStart + kUnzippedSafe + kSafeScan);
    EXPECT_EQ(result.err, "kestran: warning: " + headers + " is not read (" + reason +
                              "): the addresses come from the message texts\n"
                              "kestran: warning: Path/File access error: " +
                              headers + " (the clean-up could not remove it)\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(home / "KESTRAN.TXT")), kSafeDatabase);
    EXPECT_EQ(DirectoryEntries(shared.path), Entries{"HEADERS.DAT"});
    RunShellIn("/", "rm -rf '" + home.path + "'/* '" + shared.path + "'/*");
  }
}

}  // namespace
