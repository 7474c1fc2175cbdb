// The saves of one packet: where the old database allows it, the saves hold their people and the
// commit merges them with the old database in one pass. The merge at every save, each reading
// the work file the save before it wrote, is the reference: on random packets and old databases
// (unsorted, with duplicate keys, damaged and odd lines, bad date-times, Ctrl-Z) both must leave
// the same console, database, counts and files, also when a save stops.
#include "database/merge_save.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "people/folx.h"
#include "people/person_record.h"
#include "system/console.h"
#include "system/stop.h"
#include "test_support.h"
#include "text/failure_text.h"

namespace {

struct Outcome {
  std::string console;
  std::string stop;
  std::string database;
  std::vector<std::string> files;
  std::int64_t newEntries = 0;
  std::int64_t totalEntries = 0;
  bool oneMerge = false;
};

// A random packet: the people of its saves, each save's people added to the table in turn.
using Packet = std::vector<std::vector<PersonRecord>>;

// Few names and addresses, so that the people meet the old lines and each other often; date-times
// of one stamp written two ways, so that which of them is kept shows; now and then a bad one.
PersonRecord RandomPerson(std::mt19937& random, int badOneIn) {
  static const char* const kDates[] = {"01-15-9412:30", " 1-15-9412:30", "06-30-9523:59",
                                       "06-30-9523:59", "12-31-0000:00"};
  PersonRecord person;
  StoreFixed(person.name, "Name " + std::to_string(random() % 60));
  StoreFixed(person.address, "1:" + std::to_string(random() % 3) + "/1");
  StoreFixed(person.dateTime, badOneIn > 0 && random() % static_cast<unsigned>(badOneIn) == 0
                                  ? "13-01-9410:00"
                                  : kDates[random() % 5]);
  person.msgs = 1;
  person.your = static_cast<std::int32_t>(random() % 2);
  return person;
}

std::string PersonLine(std::mt19937& random) {
  static const char* const kTails[] = {"01-01-94 10:00     5      ", "06-30-95 23:59     1     1",
                                       " 1-15-94 12:30     3      ", "01-01-94 10:00 999990     2",
                                       "01-01-94 10:00    2.5     7"};
  std::string line = "1:" + std::to_string(random() % 3) + "/1";
  line.resize(16, ' ');
  line += random() % 2 ? "  " : "* ";
  line += "Name " + std::to_string(random() % 60);
  line.resize(43, ' ');
  return line + kTails[random() % 5];
}

// An old database: a header of one of the kinds the header check knows, then person lines,
// sorted or not, some of them odd.
std::string RandomDatabase(std::mt19937& random, int& kind) {
  static const std::string kTitle = "Kestran by JNX v1.3:  file updated 10:00:00 01-01-1995";
  static const std::string kHeading =
      "ADDRESS           NAME                       DATE   TIME   MSGS  YOUR";
  std::vector<std::string> lines;
  const std::size_t count = random() % 80;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(PersonLine(random));
  if (random() % 3 != 0)
    std::sort(lines.begin(), lines.end(), [](auto& a, auto& b) {
      return a.substr(18) + a.substr(0, 16) < b.substr(18) + b.substr(0, 16);
    });
  // Lines that make the one merge give way to the merges at every save, and lines it takes as
  // they come.
  static const std::string kOdd[] = {
      "",                                                                       // empty
      " 1:1/1           Name 10",                                               // short
      "1:2/1             Name 20                  99-99-99 99:99     7      ",  // bad date
      "1:0/1             Name 30                  01-01-94 10:00    -4      ",  // negative
      "1:1/1             Name 40                  01-01-94 10:00 1E7        ",  // too wide
      "1:1/1             Name 50\x1aZ",                                         // Ctrl-Z
      "garbage without an address",
      "Name 7",
  };
  kind = static_cast<int>(random() % 4);
  if (kind > 0) {
    for (int odd = static_cast<int>(random() % 3); odd > 0; --odd) {
      lines.insert(lines.begin() + static_cast<long>(random() % (lines.size() + 1)),
                   kOdd[random() % 8]);
    }
  }
  std::string header;
  switch (random() % 4) {
    case 0:
      header = kHeading + "\r\n";
      break;  // the older layout
    case 1:
      header = "not a database\r\n";
      break;  // the warning
    case 2:
      header = kTitle + "\r\n1:9/9 Name 3\r\nnot it\r\n";
      break;  // a title, no heading
    default:
      header = kTitle + "\r\n\r\n" + kHeading + "\r\n";
      break;
  }
  std::string database = header;
  for (const std::string& line : lines) database += line + (random() % 9 ? "\r\n" : "\n");
  return database;
}

Outcome RunSaves(const std::string* oldDatabase, const Packet& packet, bool mergeAtEverySave,
                 std::size_t mostHeld, std::size_t mostRuns) {
  TempDir dir;
  if (oldDatabase != nullptr) WriteFileBytes(dir / "KESTRAN.TXT", *oldDatabase);
  Outcome outcome;
  {
    auto saves = std::make_unique<Saves>();
    saves->databasePath = dir / "KESTRAN.TXT";
    saves->oldCopyPath = dir.path + "/KESTRAN.TMP";
    saves->mergeAtEverySave = mergeAtEverySave;
    saves->held.mostHeld = mostHeld;
    saves->held.mostRuns = mostRuns;
    auto folx = std::make_unique<Folx>();
    ClearFolx(*folx);
    ConsoleCapture console;
    try {
      for (const std::vector<PersonRecord>& save : packet) {
        for (const PersonRecord& person : save) AddPerson(*folx, person);
        SaveTable(*saves, *folx);
      }
      CommitSaves(*saves);
    } catch (const Stop& stop) {
      outcome.stop = ErrorLine(stop);
    }
    outcome.console = console.text;
    outcome.newEntries = saves->newEntries;
    outcome.totalEntries = saves->totalEntries;
    outcome.oneMerge = saves->oneMerge;
  }  // the work files of a stopped packet go with its saves
  // The directory differs from run to run; the console names it.
  for (std::string* text : {&outcome.console, &outcome.stop}) {
    for (std::size_t at; (at = text->find(dir.path)) != std::string::npos;) {
      text->replace(at, dir.path.size(), "DIR");
    }
  }
  outcome.files = DirectoryEntries(dir.path);
  if (outcome.stop.empty()) outcome.database = MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT"));
  return outcome;
}

void ExpectSame(const Outcome& one, const Outcome& every) {
  EXPECT_EQ(one.console, every.console);
  EXPECT_EQ(one.stop, every.stop);
  EXPECT_EQ(one.database, every.database);
  EXPECT_EQ(one.files, every.files);
  // A stopped packet writes no summary: its counts are seen only after a commit.
  if (one.stop.empty()) {
    EXPECT_EQ(one.newEntries, every.newEntries);
    EXPECT_EQ(one.totalEntries, every.totalEntries);
  }
}

TEST(SaveTable, OneMergeAgreesWithAMergeAtEverySave) {
  std::mt19937 random(31);
  int oneMerges = 0;
  int stops = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int kind = 0;
    const std::string database = RandomDatabase(random, kind);
    const bool hasDatabase = random() % 5 != 0;
    Packet packet(1 + random() % 6);
    for (std::vector<PersonRecord>& save : packet) {
      const std::size_t people = 1 + random() % 120;
      for (std::size_t i = 0; i < people; ++i) save.push_back(RandomPerson(random, 300));
    }
    // Small bounds, so that the held people become runs and the runs are merged.
    const Outcome one = RunSaves(hasDatabase ? &database : nullptr, packet, false, 150, 3);
    const Outcome every = RunSaves(hasDatabase ? &database : nullptr, packet, true, 150, 3);
    ExpectSame(one, every);
    if (one.oneMerge) ++oneMerges;
    if (!one.stop.empty()) ++stops;
    if (HasFailure()) break;
  }
  // Both ways are taken often, and stops happen in either.
  EXPECT_GT(oneMerges, 150);
  EXPECT_LT(oneMerges, 350);
  EXPECT_GT(stops, 20);
}

TEST(SaveTable, HeldPeopleStayBoundedAndComeBackMerged) {
  // Thousands of people over many saves, each met several times: with the usual bounds the
  // held people become runs and the runs are merged into one, and the database is the same.
  std::mt19937 random(8);
  Packet packet(60);
  for (std::vector<PersonRecord>& save : packet) {
    for (int i = 0; i < 499; ++i) {
      PersonRecord person = RandomPerson(random, 0);
      StoreFixed(person.name, "Name " + std::to_string(random() % 20000));
      save.push_back(person);
    }
  }
  const Outcome one = RunSaves(nullptr, packet, false, 2000, 4);
  const Outcome every = RunSaves(nullptr, packet, true, 2000, 4);
  ExpectSame(one, every);
  EXPECT_TRUE(one.oneMerge);
}

}  // namespace
