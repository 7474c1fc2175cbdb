// One merge-save of a small table into an arbitrary old database, then the commit: the existence
// probe, the old copy, the header check, the merge in person order, the date-time stamps of merged
// people and the replacement of the database by the finished work file.
//
// Input: one byte of options, six bytes per table person, then the bytes of the old KESTRAN.TXT.
//   options bits 0-2  table people: 1 to 8 (fewer when the input ends first)
//           bit 3     no old database at all
//           bit 4     KESTRAN.TXT is a symbolic link to data/real.txt
//   person  byte 0    bits 0-1 name length 1-4, bits 2-3 address length 1-4, bits 4-7 date-time
//           bytes 1-2 four name characters, 4 bits each, from a small alphabet
//           bytes 3-4 four address characters, 4 bits each
//           byte 5    bits 0-1 `your`, bits 2-7 `msgs` less 1
// The small alphabets make table people and old lines meet often.
//
// Checks: no work file of the save is left; KESTRAN.TMP is the old database; after a stop the
// database is byte for byte the old one (or still absent); after a finished save it starts with
// the title line, then the empty line and the heading, and holds exactly totalEntries more lines,
// and a link stays a link.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../tools/database_check.h"
#include "database/merge_save.h"
#include "fuzz_support.h"
#include "people/folx.h"
#include "people/person_record.h"
#include "run/run.h"
#include "system/console.h"
#include "system/stop.h"

namespace {

constexpr std::string_view kNameLetters = "AB, ab\xE9Z09.-'\"Yz";
constexpr std::string_view kAddressLetters = "0123:/.9 -1*:/12";
// Twelve date-times the stamp takes and four it refuses (month, day, hour, blanks).
constexpr const char* kDateTimes[16] = {
    "01-15-9412:30", "12-31-9923:59", "02-29-0000:00", "06-06-9406:06",
    "01-01-0000:00", "10-10-1010:10", "01-15-9412:31", "07-04-4912:00",
    "07-04-5012:00", "1-5-94 1:5   ", "01-15-9412:30", "03-03-9403:03",
    "13-01-9412:30", "01-32-9412:30", "01-01-9425:00", "             "};

constexpr std::size_t kPersonBytes = 6;

std::string console;

PersonRecord PersonFrom(const std::uint8_t* bytes) {
  PersonRecord person;
  const std::size_t nameLength = (bytes[0] & 3) + 1;
  const std::size_t addressLength = ((bytes[0] >> 2) & 3) + 1;
  const unsigned nameBits = bytes[1] | unsigned{bytes[2]} << 8;
  const unsigned addressBits = bytes[3] | unsigned{bytes[4]} << 8;
  std::string name;
  std::string address;
  for (std::size_t i = 0; i < nameLength; ++i) name += kNameLetters[(nameBits >> (4 * i)) & 15];
  for (std::size_t i = 0; i < addressLength; ++i) {
    address += kAddressLetters[(addressBits >> (4 * i)) & 15];
  }
  StoreFixed(person.name, name);
  StoreFixed(person.address, address);
  StoreFixed(person.dateTime, kDateTimes[bytes[0] >> 4]);
  person.your = bytes[5] & 3;
  person.msgs = (bytes[5] >> 2) + 1;
  return person;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchDirectory("merge-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kPersonBytes) return 0;
  ClearScratchDirectory();
  const std::uint8_t options = data[0];
  std::size_t wanted = (options & 7) + 1;
  std::size_t at = 1;

  auto run = std::make_unique<Run>();
  run->saves.databasePath = run->settings.databasePath;
  run->saves.oldCopyPath = run->settings.workDir + "KESTRAN.TMP";
  ClearFolx(run->folx);
  console.clear();
  ConsoleCaptureInto(&console);
  for (; wanted > 0 && at + kPersonBytes <= size; --wanted, at += kPersonBytes) {
    try {
      AddPerson(run->folx, PersonFrom(data + at));
    } catch (const Stop&) {  // a refused date-time in a merge of two table people
    }
  }
  const std::string old(reinterpret_cast<const char*>(data + at), size - at);
  const bool hadDatabase = (options & 8) == 0;
  const bool linked = (options & 16) != 0;
  std::string targetDirectory = ".";
  std::string targetName = "KESTRAN.TXT";
  if (linked) {
    if (mkdir("data", 0755) != 0 || symlink("data/real.txt", "KESTRAN.TXT") != 0) {
      FuzzCheckFailed("cannot make the link");
    }
    targetDirectory = "data";
    targetName = "real.txt";
  }
  if (hadDatabase) WriteScratchFile("KESTRAN.TXT", old);

  bool stopped = false;
  try {
    SaveTable(run->saves, run->folx);
    CommitSaves(run->saves);
  } catch (const Stop&) {
    stopped = true;
  }
  ConsoleCaptureInto(nullptr);
  const std::int64_t totalEntries = run->saves.totalEntries;
  const bool tableEmpty = run->folx.peopleCount == 0;
  run.reset();  // a stopped save's work files go with it, as in a real run

  for (const std::string& directory : {std::string("."), targetDirectory}) {
    const std::vector<std::string> leftovers = SaveLeftovers(directory, targetName);
    if (!leftovers.empty()) FuzzCheckFailed("temporary file left: " + leftovers.front());
  }
  if (linked && !IsLink("KESTRAN.TXT")) FuzzCheckFailed("the link was replaced by a file");
  std::string database;
  const bool databaseThere = ReadScratchFile("KESTRAN.TXT", database);
  if (hadDatabase) {
    std::string oldCopy;
    if (!ReadScratchFile("KESTRAN.TMP", oldCopy) || oldCopy != old) {
      FuzzCheckFailed("KESTRAN.TMP is not the old database");
    }
  }
  if (stopped) {
    if (hadDatabase ? !databaseThere || database != old : databaseThere) {
      FuzzCheckFailed("a stopped save changed the database");
    }
    return 0;
  }
  if (!databaseThere) FuzzCheckFailed("no database after a save");
  if (!StartsWithTitleLine(database)) FuzzCheckFailed("the database has no title line");
  static std::string_view lines[3];
  std::size_t count = 0;
  if (!SplitWrittenLines(database, count, lines, 3)) FuzzCheckFailed("a line without CR LF");
  if (count < 3 || !lines[1].empty() || lines[2] != kHeadingLine) {
    FuzzCheckFailed("the database header is not whole");
  }
  if (static_cast<std::int64_t>(count - 3) != totalEntries) {
    FuzzCheckFailed("totalEntries " + std::to_string(totalEntries) + " but " +
                    std::to_string(count - 3) + " person lines");
  }
  if (!tableEmpty) FuzzCheckFailed("the table is not empty after the save");
  return 0;
}
