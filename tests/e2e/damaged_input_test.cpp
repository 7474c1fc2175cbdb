// Damaged and hostile inputs end to end on the real binary: nothing an old database, a packet or a
// setting holds can lose a line of the directory or block it for good.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "expect_run.h"
#include "qwk_writer.h"
#include "test_support.h"

namespace {

const std::string kAdams = "1:1/1             Adams, Alice             01-01-94 10:00     3      ";
const std::string kCarter = "3:3/3             Carter, Cid              03-03-94 03:03     2      ";
const std::string kYoung = "9:9/9             Young, Yves              09-09-94 09:09     1      ";
// Baker, from the packet, sorts between Adams and Carter.
const std::string kNewBaker =
    "2:2/2             Baker, Bob               01-15-94 12:30     1      ";

// The last line gets its CR LF too, so the number of line feeds in the result equals the number of
// lines given. The total in EveryLineADamagedDatabaseHeldIsKept is counted that way.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The packet TEST.QWK (the message file itself, unpacked by cp) with Baker's one message.
void WriteBakerPacket(const TempDir& dir, const std::string& config = "") {
  WriteFileBytes(dir / "TEST.QWK",
                 qwk::BuildMessagesDat({qwk::FidoMessage("BOB BAKER", "SYSOP", "2:2/2")}));
  // The extra settings are appended as they are, so each one has to bring its own CR LF.
  WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"cp\"\r\n" + config);
}

// The single dot, the one person and the "1 new entry" wording fit only a run that reads one
// message and adds one new person. The text in `between` goes after the line that names the
// database, where the header check prints its warning.
std::string SaveConsole(const std::string& between, int total) {
  return kConsoleStart + ".\nSaving new entries to disk!\n" +
         "Found 1 people to add to database file KESTRAN.TXT...\n" + between +
         "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n" +
         "1 new entry was added to the database   (total " + std::to_string(total) +
         " entries)\n\n";
}

// The lines of a file by the text line rule, as a reference: CR, CR LF or LF end a line, NULs are
// dropped, and a Ctrl-Z that only line ends and Ctrl-Z bytes follow ends the file.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
  // Walks back over the tail of line ends and Ctrl-Z bytes. Any other byte stops the walk, a NUL
  // included, so a Ctrl-Z with a NUL after it stays part of its line.
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == '\r' || bytes[end - 1] == '\n' || bytes[end - 1] == 26)) {
    --end;
  }
  std::size_t cut = bytes.size();
  // The first Ctrl-Z of the tail is the end of the file. For "A\r\n\x1a\n" the tail starts at 1
  // and the cut falls at 3, which leaves the one line "A". Without a Ctrl-Z in the tail nothing is
  // cut, and trailing empty lines still count as lines.
  for (std::size_t i = end; i < bytes.size(); ++i) {
    if (bytes[i] == 26) {
      cut = i;
      break;
    }
  }
  std::vector<std::string> lines;
  std::string line;
  // Tells a last line without a line end from no line at all. The text alone cannot: a last line
  // made only of NULs is empty but still counts.
  bool open = false;
  for (std::size_t i = 0; i < cut; ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      // The LF of a CR LF pair is skipped, or it would add an empty line. LF followed by CR stays
      // two line ends.
      if (c == '\r' && i + 1 < cut && bytes[i + 1] == '\n') ++i;
    } else {
      if (c != '\0') line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

TEST(DamagedInput, EveryLineADamagedDatabaseHeldIsKept) {
  const std::string dent =
      "4:4/4             Dent, \x1a"
      "Dan              04-04-94 04:04     1      ";
  const std::string longLine = "8:8/8  " + std::string(100 * 1000 * 1000, 'x');
  struct Case {
    const char* name;
    std::string database;
    std::string between;  // the console lines of the header check
    std::string kept;     // the person lines of the new file
  };
  const std::vector<Case> cases = {
      // A Ctrl-Z inside the file is a byte of its line; the lines after it stay.
      {"a Ctrl-Z in the middle", kOldHeader + Lines({kAdams, kCarter, dent, kYoung}), "",
       Lines({kAdams, kNewBaker, kCarter, dent, kYoung})},
      {"a Ctrl-Z at the very end", kOldHeader + Lines({kAdams, kCarter, kYoung}) + "\x1a", "",
       Lines({kAdams, kNewBaker, kCarter, kYoung})},
      {"several Ctrl-Z and line ends at the end",
       kOldHeader + Lines({kAdams, kCarter, kYoung}) + "\x1a\x1a\r\n\x1a\n", "",
       Lines({kAdams, kNewBaker, kCarter, kYoung})},
      {"no header", Lines({kAdams, kCarter, kYoung}),
       "Warning: KESTRAN.TXT may not be a database file!\nFile header line was:\n" + kAdams +
           "\n\a",
       Lines({kAdams, kNewBaker, kCarter, kYoung})},
      {"a title line without the empty line and the heading",
       kOldTitle + "\r\n" + Lines({kAdams, kCarter, kYoung}),
       "Warning: KESTRAN.TXT may not be a database file!\nFile header line was:\n" + kCarter +
           "\n\a",
       Lines({kAdams, kNewBaker, kCarter, kYoung})},
      {"a line of 100 MB", kOldHeader + Lines({kAdams, kCarter, longLine}), "",
       Lines({kAdams, kNewBaker, kCarter, longLine})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBakerPacket(dir);
    WriteOldDatabase(dir / "KESTRAN.TXT", c.database);
    const RunResult result = RunKestranIn(dir.path, {"TEST"});
    const int total = static_cast<int>(std::count(c.kept.begin(), c.kept.end(), '\n'));
    ExpectRun(dir, result, Expect(SaveConsole(c.between, total)));
    const std::string database = MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT"));
    EXPECT_TRUE(database == DatabaseHeader(false) + c.kept)
        << "the new database differs (" << database.size() << " bytes)";
  }
}

// NUL bytes in a line are dropped as the text line rule says, which shifts the columns after them:
// the line is named once on standard error, whether the packet merges once at its end or at every
// save (which a Ctrl-Z in a line makes it do), and a lookup names it among the damaged lines.
TEST(DamagedInput, NulBytesInALineAreNamedOnce) {
  // Carter's line with two NULs among its blanks: read as Carter's line.
  const std::string withNuls = kCarter.substr(0, 8) + std::string(2, '\0') + kCarter.substr(8);
  const std::string& read = kCarter;
  const std::string dent =
      "4:4/4             Dent, \x1a"
      "Dan              04-04-94 04:04     1      ";
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"one merge", {kAdams, withNuls, kYoung}, {kAdams, kNewBaker, read, kYoung}},
      {"a merge at every save",
       {kAdams, withNuls, dent, kYoung},
       {kAdams, kNewBaker, read, dent, kYoung}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBakerPacket(dir);
    WriteOldDatabase(dir / "KESTRAN.TXT", kOldHeader + Lines(c.before));
    const RunResult result = RunKestranIn(dir.path, {"TEST"});
    EXPECT_EQ(result.out, SaveConsole("", static_cast<int>(c.after.size())));
    EXPECT_EQ(result.err,
              "kestran: warning: KESTRAN.TXT:5: NUL bytes dropped from the line: " + read + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
              DatabaseHeader(false) + Lines(c.after));
    WriteFileBytes(dir / "KESTRAN.TXT", kOldHeader + Lines(c.before));  // a lookup reads no ledger
    const RunResult find = RunKestranIn(dir.path, {"--find", "carter"});
    EXPECT_EQ(find.err, "kestran: KESTRAN.TXT:5: damaged line: NUL bytes dropped\n");
    EXPECT_EQ(find.status, 0);
  }
}

TEST(DamagedInput, BinaryGarbageAfterTheHeaderIsCopiedLineByLine) {
  // Every line the garbage holds is in the new file, in its order; Baker goes in at his place.
  std::mt19937 random(19950314);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string garbage;
    for (int i = 0; i < 3000; ++i) garbage += static_cast<char>(random() % 256);
    garbage += "\r\n";
    TempDir dir;
    WriteBakerPacket(dir);
    WriteOldDatabase(dir / "KESTRAN.TXT", kOldHeader + garbage);
    const RunResult result = RunKestranIn(dir.path, {"TEST"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> read =
        ReferenceLines(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")));
    std::vector<std::string> expected = ReferenceLines(kOldHeader + garbage);
    ASSERT_GE(read.size(), 4U);
    // The new file is the header, then the old lines with Baker's line among them.
    std::vector<std::string> withoutBaker;
    int bakers = 0;
    for (std::size_t i = 3; i < read.size(); ++i) {
      if (read[i] == kNewBaker) {
        ++bakers;
      } else {
        withoutBaker.push_back(read[i]);
      }
    }
    EXPECT_EQ(bakers, 1);
    expected.erase(expected.begin(), expected.begin() + 3);
    EXPECT_EQ(withoutBaker, expected);
  }
}

TEST(DamagedInput, ABadDateTimeNeverReachesTheDatabase) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"cp\"\r\n");
  WriteOldDatabase(dir / "KESTRAN.TXT", kOldHeader + Lines({kAdams, kYoung}));
  const std::string before = ReadFileBytes(dir / "KESTRAN.TXT");
  const std::string ledgerBefore = LedgerBytes(dir / "KESTRAN.TXT.seen");
  qwk::Message bad = qwk::FidoMessage("BOB BAKER", "ALL", "2:2/2", "13-45-99", "99:99");
  WriteFileBytes(dir / "BAD.QWK", qwk::BuildMessagesDat({bad}));
  const RunResult stopped = RunKestranIn(dir.path, {"BAD"});
  ExpectRun(
      dir, stopped,
      Expect(kConsoleStart + ".\nSaving new entries to disk!\n" +
             "Found 1 people to add to database file KESTRAN.TXT...\n" +
             "ERROR:  Bad month in date, value = 13 \n")
          .Err(
              "kestran: bad date-time \"13-45-9999:99\" of Baker, Bob (2:2/2), in a message of the "
              "packet\n"));
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TXT"), before);
  EXPECT_EQ(LedgerBytes(dir / "KESTRAN.TXT.seen"), ledgerBefore);

  // A later packet with the same sender, rightly dated, merges as any other.
  WriteFileBytes(dir / "GOOD.QWK",
                 qwk::BuildMessagesDat({qwk::FidoMessage("BOB BAKER", "ALL", "2:2/2")}));
  const RunResult good = RunKestranIn(dir.path, {"GOOD"});
  ExpectRun(dir, good,
            Expect(kConsoleStart + ".\n" + kSaving + "Found 1 people to add" + kToDatabase +
                   "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n" +
                   "1 new entry was added to the database   (total 3 entries)\n\n"));
  EXPECT_EQ(
      MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
      DatabaseHeader(false) +
          Lines({kAdams, "2:2/2           * Baker, Bob               01-15-94 12:30     1     1",
                 kYoung}));
  EXPECT_EQ(DirectoryEntries(dir.path),
            (Entries{"BAD.QWK", "GOOD.QWK", "KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
}

TEST(DamagedInput, ADatabaseThatIsAnotherFileOfTheRunStopsBeforeTheUnpacking) {
  struct Case {
    const char* name;
    std::string config;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"the message file", "DATABASE=\"MESSAGES.DAT\"\r\n",
       "kestran: Bad file name: MESSAGES.DAT (the database cannot be the work file "
       "MESSAGES.DAT)\n"},
      {"the message file in another letter case", "DATABASE=\"messages.dat\"\r\n",
       "kestran: Bad file name: messages.dat (the database cannot be the work file "
       "MESSAGES.DAT)\n"},
      {"the work directory's message file",
       "WORKDIR=\"work\"\r\nDATABASE=\"work/MESSAGES.DAT\"\r\n",
       "kestran: Bad file name: work/MESSAGES.DAT (the database cannot be the work file "
       "MESSAGES.DAT)\n"},
      {"the configuration file", "DATABASE=\"KESTRAN.CFG\"\r\n",
       "kestran: Bad file name: KESTRAN.CFG (the database cannot be the configuration file "
       "KESTRAN.CFG)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBakerPacket(dir, c.config);
    ASSERT_EQ(mkdir((dir / "work").c_str(), 0755), 0);
    const std::string old = kOldHeader + Lines({kAdams});
    WriteFileBytes(dir / "MESSAGES.DAT", old);
    WriteFileBytes(dir / "messages.dat", old);
    WriteFileBytes(dir / "work/MESSAGES.DAT", old);
    const std::string config = ReadFileBytes(dir / "KESTRAN.CFG");
    const RunResult result = RunKestranIn(dir.path, {"TEST"});
    ExpectRun(dir, result, Expect(kConsoleStart).Err(c.err));
    EXPECT_EQ(ReadFileBytes(dir / "MESSAGES.DAT"), old);
    EXPECT_EQ(ReadFileBytes(dir / "messages.dat"), old);
    EXPECT_EQ(ReadFileBytes(dir / "work/MESSAGES.DAT"), old);
    EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.CFG"), config);
    EXPECT_EQ(DirectoryEntries(dir.path),
              (Entries{"KESTRAN.CFG", "MESSAGES.DAT", "TEST.QWK", "messages.dat", "work"}));
  }
}

TEST(DamagedInput, WildcardsInAPacketNameAreTakenLiterally) {
  SKIP_WITHOUT_ZIP();
  // A packet of one sender, as a real ZIP archive.
  const auto writeZip = [](const std::string& archive, const std::string& from,
                           const std::string& address) {
    WriteZip(archive, qwk::BuildMessagesDat({qwk::FidoMessage(from, "SYSOP", address)}));
  };
  struct Case {
    std::string argument;
    std::string packet;  // the packet's file, empty when there is none
    std::vector<std::string> decoys;
    std::string err;
    std::string qwkPath;  // a folder of the run's directory, made for the case
  };
  // unzip's backslash escapes the character after it, also inside a bracket; the folders before the
  // name are not patterns to it.
  const std::vector<Case> cases = {
      {"P?", "P?.QWK", {"PZ.QWK"}, "", ""},
      {"[AB]X", "[AB]X.QWK", {"AX.QWK", "BX.QWK"}, "", ""},
      {"A*", "A*.QWK", {"A1.QWK", "AB.QWK"}, "", ""},
      {"A*",
       "",
       {"A1.QWK"},
       "kestran: File not found: A* (no such packet A*.QWK in the current directory, in any letter "
       "case)\n",
       ""},
      {"A\\*", "A\\*.QWK", {"A[X].QWK", "A*.QWK", "AX.QWK", "A\\X.QWK"}, "", ""},
      {"A\\\\B", "A\\\\B.QWK", {"A\\B.QWK", "AB.QWK"}, "", ""},
      {"[\\]", "[\\].QWK", {"[].QWK", "\\.QWK", "].QWK"}, "", ""},
      {"A*", "in[1]/A*.QWK", {"in[1]/AB.QWK", "in1/A*.QWK", "A*.QWK"}, "", "in[1]"},
      {"A", "w\\*?/A.QWK", {"w\\*?/AB.QWK", "w\\x/A.QWK"}, "", "w\\*?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument + " " + c.packet);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG",
                   c.qwkPath.empty() ? "" : "QWKPATH=\"" + c.qwkPath + "\"\r\n");
    if (!c.qwkPath.empty()) {
      ASSERT_EQ(mkdir((dir / c.qwkPath).c_str(), 0755), 0);
    }
    for (const std::string& decoy : c.decoys) {
      const std::size_t slash = decoy.find('/');
      if (slash != std::string::npos) mkdir((dir / decoy.substr(0, slash)).c_str(), 0755);
    }
    if (!c.packet.empty()) writeZip(dir / c.packet, "REAL SENDER", "1:1/1");
    for (const std::string& decoy : c.decoys) writeZip(dir / decoy, "DECOY SENDER", "6:6/6");
    const RunResult result = RunKestranIn(dir.path, {c.argument});
    if (c.packet.empty()) {
      ExpectRun(dir, result, Expect(kConsoleStart).Err(c.err));
      EXPECT_FALSE(FileExists(dir / "KESTRAN.TXT"));
      continue;
    }
    ExpectRun(dir, result,
              Expect(kConsoleStart + "Archive:  " + c.packet +
                     "\n  inflating: messages.dat            \n.\nSaving new entries to disk!\n"
                     "\aFound 1 people to add... Database not found!\n"
                     "Creating new database file KESTRAN.TXT...\n"
                     "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
                     "1 new entry was added to the database   (total 1 entries)\n\n")
                  .Err(c.err, 0));
    EXPECT_EQ(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")),
              DatabaseHeader(true) +
                  "1:1/1             Sender, Real             01-15-94 12:30     1      \r\n");
  }
}

}  // namespace
