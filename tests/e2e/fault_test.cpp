// Faults from outside, through the real binary: a disk that fills up during a save, a work
// directory that is not there, and message files of random bytes or cut short.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "database_check.h"
#include "expect_run.h"
#include "qwk_writer.h"
#include "test_support.h"

namespace {

const std::string kConfig = "UNARCHIVE=\"cp\"\r\n";

// A person line of the old database: "P0000, Test" to "P0999, Test", in person order.
std::string OldLine(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "P%04d, Test", number);
  char address[16];
  std::snprintf(address, sizeof address, "1:%d/1", number);
  return qwk::FitLeft(address, 16) + "  " + qwk::FitLeft(name, 25) +
         "01-15-94 12:30     1      \r\n";
}

qwk::Message Sent(const std::string& from, const std::string& address) {
  qwk::Message message;
  message.from = from;
  message.to = "JOE READER";
  message.text = qwk::FidoText("Hello there, see you soon.", "The Fox Hole", address);
  return message;
}

bool HasSaveLeftover(const std::string& directory) {
  for (const std::string& name : DirectoryEntries(directory)) {
    if (name.rfind(".KESTRAN.TXT.new-", 0) == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// A disk that fills up

TEST(Faults, DiskFullDuringAMergeLeavesTheDatabaseAsItWas) {
  // A database of 1000 lines (71 KB) and three senders, one of them new: the new database does not
  // fit under a limit of 64 KiB.
  TempDir dir;
  std::string database = kOldHeader;
  for (int number = 0; number < 1000; ++number) database += OldLine(number);
  WriteOldDatabase(dir / "KESTRAN.TXT", database);
  WriteFileBytes(dir / "KESTRAN.CFG", kConfig);
  WriteFileBytes(dir / "TEST.QWK",
                 qwk::BuildMessagesDat({Sent("TEST P0007", "1:7/1"), Sent("TEST P0500", "1:500/1"),
                                        Sent("TEST P0500X", "1:5/5")}));

  // The stop leaves the old copy and the message file, as any stop does, and no temporary file.
  ExpectRun(
      dir, RunKestranIn(dir.path, {"TEST"}, {}, 64 * 1024),
      Expect(kConsoleStart + "...\n" + kSaving + "Found 3 people to add" + kToDatabase)
          .Err("kestran: Disk full: KESTRAN.TXT\n")
          .Database(database)
          .Left({"KESTRAN.CFG", "KESTRAN.TMP", "KESTRAN.TXT", "KESTRAN.TXT.seen", "MESSAGES.DAT"}));
  EXPECT_EQ(ReadFileBytes(dir / "KESTRAN.TMP"), database);

  // With room on the disk the same packet saves. The old copy that the stop left is a second name
  // of the database and must not be taken for the database itself.
  std::string expected = DatabaseHeader(false);
  for (int number = 0; number < 1000; ++number) {
    if (number == 7) {
      expected += "1:7/1             P0007, Test              01-15-94 12:30     2      \r\n";
    } else if (number == 500) {
      expected +=
          "1:500/1           P0500, Test              01-15-94 12:30     2      \r\n"
          "1:5/5             P0500x, Test             01-15-94 12:30     1      \r\n";
    } else {
      expected += OldLine(number);
    }
  }
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kConsoleStart + "...\n" + kSaving + "Found 3 people to add" + kToDatabase +
                   "Found 3 messages with addresses, 0 messages without  ( 100 % success )\n" +
                   "1 new entry was added to the database   (total 1001 entries)\n\n")
                .Database(expected)
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
}

TEST(Faults, DiskFullWhileCreatingTheDatabaseLeavesNoFile) {
  // 300 new people: 21 KB, over a limit of 8 KiB.
  TempDir dir;
  std::vector<qwk::Message> messages;
  for (int number = 0; number < 300; ++number) {
    messages.push_back(
        Sent("SENDER " + std::to_string(number), "2:" + std::to_string(number) + "/1"));
  }
  // The packet is unpacked by a hard link, which writes nothing under the limit.
  WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"ln\"\r\n");
  WriteFileBytes(dir / "TEST.QWK", qwk::BuildMessagesDat(messages));

  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}, {}, 8 * 1024),
            Expect(kConsoleStart + std::string(300, '.') + "\n" + kSaving +
                   "\aFound 300 people to add" + kNotFound)
                .Err("kestran: Disk full: KESTRAN.TXT\n")
                .Left({"KESTRAN.CFG", "MESSAGES.DAT"}));
}

// ---------------------------------------------------------------------------------------------
// A work directory that is not there

TEST(Faults, WorkDirectoryThatIsNotThere) {
  struct Case {
    std::string workDir;  // as configured
    std::string shown;    // in the message
  };
  const Case cases[] = {
      {"/nonexistent-kestran-dir", "/nonexistent-kestran-dir/"},
      {"missing/", "missing/"},
      {"KESTRAN.CFG/below", "KESTRAN.CFG/below/"},  // a file where a directory should be
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workDir);
    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.CFG", kConfig + "WORKDIR=\"" + c.workDir + "\"\r\n");
    WriteFileBytes(dir / "TEST.QWK", qwk::BuildMessagesDat({Sent("ALICE ADAMS", "1:1/1")}));
    // Found before anything is unpacked.
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kConsoleStart)
                  .Err("kestran: Path not found: " + c.shown + " (the work directory)\n")
                  .Left({"KESTRAN.CFG"}));
  }
}

// ---------------------------------------------------------------------------------------------
// Message files of random bytes, cut short, or with random block counts
//
// The scan of any bytes, in both address modes and into an old database, is the fuzz target
// scan_fuzz's. What only the real binary shows is the process around the scan: that such a packet,
// unpacked and read under a configuration, ends the run with status 0 or 1 (no signal, no abort),
// that the run leaves no save work file, and that the database one run wrote is whole and read by
// the next (the fuzz target starts every input afresh). A few runs of each kind show that.

TEST(Faults, RandomAndTruncatedMessageFilesNeverCrashTheRun) {
  std::vector<qwk::Message> messages = {Sent("ALICE ADAMS", "1:1/1"), Sent("BOB BAKER", "1:2/2"),
                                        Sent("CAROL CLARK", "2:250/1.7")};
  messages[1].to = "ALL";
  messages[2].text = std::string(300, '-') + "\n" + messages[2].text;
  const std::string valid = qwk::BuildMessagesDat(messages);
  const char kCountLetters[] = "0123456789 -+.&HhEeD";

  std::mt19937 random(19940115);
  auto below = [&random](std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
  };
  TempDir dir;
  for (int run = 0; run < 40; ++run) {
    std::string packet;
    switch (run % 4) {
      case 0:  // random bytes, any length
        packet.resize(below(3000));
        for (char& c : packet) c = static_cast<char>(below(256));
        break;
      case 1:  // a valid packet cut anywhere
        packet = valid.substr(0, below(valid.size() + 1));
        break;
      case 2: {  // random block counts, then cut at a block boundary or not
        std::vector<qwk::Message> counted = messages;
        for (qwk::Message& message : counted) {
          message.blockCountField.clear();
          const std::size_t length = 1 + below(6);
          for (std::size_t i = 0; i < length; ++i) {
            message.blockCountField += kCountLetters[below(sizeof kCountLetters - 1)];
          }
        }
        packet = qwk::BuildMessagesDat(counted);
        if (below(2) == 0) packet.resize(below(packet.size() + 1));
        break;
      }
      default:  // a valid packet with a few bytes changed
        packet = valid;
        for (int changes = 1 + static_cast<int>(below(12)); changes > 0; --changes) {
          packet[below(packet.size())] = static_cast<char>(below(256));
        }
        break;
    }
    // Half the runs look for the address in the origin line; every tenth starts a new database.
    WriteFileBytes(dir / "KESTRAN.CFG",
                   kConfig + (run % 8 < 4 ? "" : "ADDRESSFROM=\"ORIGIN\"\r\nMAXZONE=\"6\"\r\n"));
    WriteFileBytes(dir / "TEST.QWK", packet);
    if (run % 10 == 0) std::remove((dir / "KESTRAN.TXT").c_str());
    const RunResult result = RunKestranIn(dir.path, {"TEST"});
    ASSERT_TRUE(result.status == 0 || result.status == 1)
        << "run " << run << " ended with status " << result.status << "\n"
        << result.err;
    ASSERT_FALSE(HasSaveLeftover(dir.path)) << "run " << run;
    if (FileExists(dir / "KESTRAN.TXT")) {
      ASSERT_EQ(WholeDatabaseProblem(ReadFileBytes(dir / "KESTRAN.TXT")), "") << "run " << run;
    }
    std::remove((dir / "MESSAGES.DAT").c_str());
    std::remove((dir / "KESTRAN.TMP").c_str());
  }
}

}  // namespace
