// The saves of one packet: a later save reads the work file the save before it wrote by splitting
// it at CR LF and copying the lines it keeps as they are; the line reader, which every first save
// uses, is the reference for it.
#include "database/merge_save.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console_capture.h"
#include "people/folx.h"
#include "people/person_record.h"
#include "test_support.h"

namespace {

struct Outcome {
  std::string console;
  std::string database;
  std::int64_t newEntries = 0;
  std::int64_t totalEntries = 0;
};

// Runs `rounds` saves of random table people into the old database, then commits them. With
// lineReaderOnly every save reads its old file through the line reader.
Outcome RunSaves(const std::string& oldDatabase, int rounds, bool lineReaderOnly) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.TXT", oldDatabase);
  auto saves = std::make_unique<Saves>();
  saves->databasePath = dir / "KESTRAN.TXT";
  saves->workDir = dir.path + "/";
  auto folx = std::make_unique<Folx>();
  ClearFolx(*folx);
  std::mt19937 random(31);
  Outcome outcome;
  {
    ConsoleCapture console;
    for (int round = 0; round < rounds; ++round) {
      const int people = 1 + static_cast<int>(random() % 400);
      for (int i = 0; i < people; ++i) {
        // Few names and addresses, so table people meet the old lines and each other often.
        PersonRecord person;
        StoreFixed(person.name, "Name " + std::to_string(random() % 300));
        StoreFixed(person.address, "1:" + std::to_string(random() % 3) + "/1");
        StoreFixed(person.dateTime, random() % 2 ? "01-15-9412:30" : "06-30-9523:59");
        person.msgs = 1;
        person.your = static_cast<std::int32_t>(random() % 2);
        AddPerson(*folx, person);
      }
      if (lineReaderOnly) saves->latestPlain = false;
      MergeSave(*saves, *folx);
    }
    CommitSaves(*saves);
    outcome.console = console.text;
  }
  // The directory differs from run to run; the console names it.
  for (std::size_t at; (at = outcome.console.find(dir.path)) != std::string::npos;) {
    outcome.console.replace(at, dir.path.size(), "DIR");
  }
  outcome.database = MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT"));
  outcome.newEntries = saves->newEntries;
  outcome.totalEntries = saves->totalEntries;
  return outcome;
}

std::string PersonLine(const std::string& address, const std::string& name) {
  std::string line = address;
  line.resize(18, ' ');
  line += name;
  line.resize(43, ' ');
  return line + "01-01-94 10:00     5      \r\n";
}

TEST(MergeSave, LaterSavesAgreeWithTheLineReader) {
  const std::string title = "Kestran by JNX v1.3:  file updated 10:00:00 01-01-1995\r\n\r\n";
  const std::string heading =
      "ADDRESS           NAME                       DATE   TIME   MSGS  YOUR\r\n";
  // Person lines of every shape a database may hold, among names the table people have.
  std::string lines;
  for (int i = 0; i < 300; i += 7) lines += PersonLine("1:1/1", "Name " + std::to_string(i));
  const std::string odd[] = {
      "\r\n",                           // an empty line
      " 1:1/1            Name 10\r\n",  // a blank before the address: parsed
      "1:1/1             Name 100\n",   // LF alone
      "1:1/1\r",                        // CR alone, and short
      "1:2/1             " + std::string(300000, 'N') + "\r\n",  // longer than the buffer
      "1:2/1             Name 200 \xE9\xFF\r\n",                 // bytes above 127
      "1:0/1           * Name 250               01-01-94 10:00     5     2\r\n",
  };
  for (const std::string& line : odd) lines += line;
  for (int i = 3; i < 300; i += 11) lines += PersonLine("1:2/1", "Name " + std::to_string(i));

  for (const std::string& database : {title + heading + lines, heading + lines,
                                      title + heading + lines + "1:9/9 Ctrl\x1aZ\r\n"}) {
    const Outcome fast = RunSaves(database, 6, false);
    const Outcome reference = RunSaves(database, 6, true);
    EXPECT_EQ(fast.console, reference.console);
    EXPECT_EQ(fast.database, reference.database);
    EXPECT_EQ(fast.newEntries, reference.newEntries);
    EXPECT_EQ(fast.totalEntries, reference.totalEntries);
  }
}

}  // namespace
