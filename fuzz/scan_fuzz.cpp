// The whole scan of an arbitrary MESSAGES.DAT: header fields, the ledger of counted messages,
// address search, twit filter, the people table, every merge-save and the commit, as one run does
// them.
//
// Input: one byte of options, then the bytes of MESSAGES.DAT.
//   bits 0-1  MAXZONE 0, 6, 1 or -3
//   bit 2     a twit list
//   bit 3     addresses from the origin line (ADDRESSFROM="ORIGIN")
//   bit 4     YOURNAME "SYSOP" and "ALL" instead of "ALL" alone
//   bit 5     an old database to merge into
//   bit 6     work directory "work/"
//   bit 7     database "db/base.txt" instead of KESTRAN.TXT
// Each input starts in an empty directory, so the outcome depends on the input alone.
//
// Checks after each input: no work file of a save is left; a run that stopped left the database
// as it was (the old one, or none); otherwise the database, when there is one, is a whole database
// (title line, empty line, heading, person lines of exactly 69 characters) whose person lines
// number totalEntries. With addresses from the origin line, the search of a whole text from its
// end agrees with the character-by-character reading on the input taken as one message text.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../tools/database_check.h"
#include "fuzz_support.h"
#include "ledger/ledger.h"
#include "ledger/packet_commit.h"
#include "people/folx.h"
#include "run/run.h"
#include "scan/origin_finder.h"
#include "scan/packet_scan.h"
#include "system/console.h"
#include "system/stop.h"

namespace {

// An old database: one person with a date the date-time stamp refuses (a merge into that line
// stops the run), and lines the seeds' senders merge into.
const std::string kOldDatabase =
    "Kestran by JNX v1.3:  file updated 10:00:00 01-01-1995\r\n"
    "\r\n"
    "ADDRESS           NAME                       DATE   TIME   MSGS  YOUR\r\n"
    "1:1/1             Adams, Alice             01-01-94 10:00     5      \r\n"
    "1:2/2           * Baker, Bob               02-02-94 10:00     1     1\r\n"
    "3:3/3             Davis, Dave              99-99-99 99:99     7      \r\n"
    "2:250/1.7         Zuse, Konrad             12-31-99 23:59 99999      \r\n";

std::string console;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchDirectory("scan-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ClearScratchDirectory();
  const std::uint8_t options = data[0];
  const std::string_view packet(reinterpret_cast<const char*>(data + 1), size - 1);

  auto run = std::make_unique<Run>();
  Settings& settings = run->settings;
  static constexpr std::int64_t kZones[] = {0, 6, 1, -3};
  settings.scan.maxZone = kZones[options & 3];
  if (options & 4) settings.scan.twitNames = {"BAKER, BOB", "SMITH*", "ERROR: NO NAME"};
  if (options & 8) {
    settings.scan.addressFrom = AddressSource::kOrigin;
    OriginSearch whole;
    SearchWholeOriginText(whole, packet);
    OriginSearch reference;
    StartOriginSearch(reference);
    FeedOriginText(reference, packet);
    EndOriginText(reference);
    if (whole.originAddress != reference.originAddress ||
        MsgidAddress(packet) != reference.msgidAddress) {
      FuzzCheckFailed("the origin search from the end disagrees with the plain reading");
    }
  }
  if (options & 16) settings.scan.yourNames = {"SYSOP", "ALL"};
  if (options & 64) {
    settings.workDir = "work/";
    if (mkdir("work", 0755) != 0) FuzzCheckFailed("mkdir work");
  }
  std::string databaseDirectory = ".";
  std::string databaseName = "KESTRAN.TXT";
  if (options & 128) {
    if (mkdir("db", 0755) != 0) FuzzCheckFailed("mkdir db");
    settings.databasePath = "db/base.txt";
    databaseDirectory = "db";
    databaseName = "base.txt";
  }
  const bool hadDatabase = (options & 32) != 0;
  if (hadDatabase) WriteScratchFile(settings.databasePath, kOldDatabase);
  WriteScratchFile(settings.workDir + "MESSAGES.DAT", packet);
  run->saves.databasePath = settings.databasePath;
  run->saves.oldCopyPath = settings.workDir + "KESTRAN.TMP";

  console.clear();
  ConsoleCaptureInto(&console);
  bool stopped = false;
  try {
    ClearFolx(run->folx);
    OpenLedger(run->ledger, settings.databasePath, settings.databasePath, false);
    auto scan = std::make_unique<PacketScan>();
    StartPacketScan(*scan, settings.scan, settings.workDir + "MESSAGES.DAT", "", run->ledger);
    while (ScanUntilTableFull(*scan, run->folx, run->ledger)) {
      ConsoleLine();
      SaveTable(run->saves, run->folx);
    }
    ConsoleLine();
    if (run->folx.peopleCount > 0) SaveTable(run->saves, run->folx);
    run->counters = scan->counters;
    scan.reset();
    CommitPacket(run->saves, run->ledger);
  } catch (const Stop&) {
    stopped = true;
  }
  ConsoleCaptureInto(nullptr);
  const std::int64_t totalEntries = run->saves.totalEntries;
  const std::string databasePath = settings.databasePath;
  run.reset();  // a stopped run's work files go with it, as in a real run

  const std::vector<std::string> leftovers = SaveLeftovers(databaseDirectory, databaseName);
  if (!leftovers.empty()) FuzzCheckFailed("temporary file left: " + leftovers.front());

  std::string database;
  if (!ReadScratchFile(databasePath, database)) {
    if (hadDatabase) FuzzCheckFailed("the database is gone");
    if (!stopped && totalEntries != 0) FuzzCheckFailed("no database after a save");
    return 0;
  }
  if (stopped) {
    if (!hadDatabase) FuzzCheckFailed("a stopped run left a database");
    if (database != kOldDatabase) FuzzCheckFailed("a stopped run changed the database");
    return 0;
  }
  if (hadDatabase && database == kOldDatabase) {
    if (totalEntries != 0) FuzzCheckFailed("a save left the old database");
    return 0;
  }
  if (!StartsWithTitleLine(database)) FuzzCheckFailed("the database has no title line");
  static std::string_view lines[4];
  std::size_t count = 0;
  if (!SplitWrittenLines(database, count, lines, 3)) FuzzCheckFailed("a line without CR LF");
  if (count < 3 || !lines[1].empty() || lines[2] != kHeadingLine) {
    FuzzCheckFailed("the database header is not whole");
  }
  // Every person line: 69 characters, none of them a line end, NUL or Ctrl-Z.
  std::string_view rest(database);
  for (int skip = 0; skip < 3; ++skip) rest.remove_prefix(rest.find("\r\n") + 2);
  std::int64_t personLines = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    if (line.size() != 69)
      FuzzCheckFailed("a person line of " + std::to_string(line.size()) + " characters");
    for (const char c : line) {
      if (c == '\r' || c == '\n' || c == '\0' || c == 26)
        FuzzCheckFailed("a control byte in a person line");
    }
    rest.remove_prefix(end + 2);
    ++personLines;
  }
  if (personLines != totalEntries) {
    FuzzCheckFailed("totalEntries " + std::to_string(totalEntries) + " but " +
                    std::to_string(personLines) + " person lines");
  }
  return 0;
}
