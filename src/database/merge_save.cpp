#include "database/merge_save.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "database/command_length.h"
#include "database/person_line.h"
#include "database/work_files.h"
#include "people/date_stamp.h"
#include "system/commands.h"
#include "system/console.h"
#include "system/files.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "text/line_reader.h"
#include "text/number_forms.h"
#include "text/program_version.h"
#include "text/starts_with.h"
#include "text/text_number.h"

namespace {

// The largest count a line's column holds as it is; a merge of larger ones writes 999999.
constexpr std::int32_t kWidestCount = 999999;

// The people a merge writes, in person order: the table along its links, or the people the saves
// of the packet held, as one stream.
struct TablePeople {
  const Folx& folx;
  int slot;
  bool Ended() const { return slot == 0; }
  const PersonRecord& Person() const { return folx.slots[slot]; }
  void Next() { slot = folx.slots[slot].next; }
};

struct HeldPeople {
  PendingStream stream;
  bool Ended() const { return stream.ended; }
  const PersonRecord& Person() const { return stream.current.person; }
  void Next() { NextPending(stream); }
};

// The old lines: first the lines of the header check that are person lines, then the rest of the
// file.
struct OldLines {
  LineReader* reader = nullptr;
  std::vector<std::string> headerLines;
  std::size_t kept = 0;
};

enum class OldHeader { kCurrent, kOldLayout, kNotADatabase };

void WriteDatabaseLine(Saves& saves, std::string_view line) {
  WriteLine(saves.writer, line);
  ++saves.totalEntries;
}

void WriteHeader(Saves& saves, const std::string& titleLine) {
  WriteLine(saves.writer, titleLine);
  WriteLine(saves.writer, "");
  WriteLine(saves.writer, DatabaseHeading);
}

template <typename People>
void WritePendingPerson(Saves& saves, People& people, std::string& line) {
  const PersonRecord& person = people.Person();
  // A bad date-time never reaches the file, where it would stop every later merge of the person.
  DateStamp(FieldText(person.dateTime), DateOwner{&person, false});
  line.clear();
  AppendPersonLine(person, line);
  WriteDatabaseLine(saves, line);
  ++saves.newEntries;
  people.Next();
}

// Writes the old line with the equal person merged into it: counts added, the newer date-time
// kept.
template <typename People>
void WriteMergedLine(Saves& saves, People& people, std::string_view line, PersonRecord& oldPerson,
                     std::string& output) {
  const PersonRecord& person = people.Person();
  ParsePersonLine(line, oldPerson);
  AddCounts(person, oldPerson);
  const double personStamp = DateStamp(FieldText(person.dateTime), DateOwner{&person, false});
  const double oldStamp = DateStamp(FieldText(oldPerson.dateTime), DateOwner{&oldPerson, true});
  if (personStamp > oldStamp) std::memcpy(oldPerson.dateTime, person.dateTime, kDateTimeWidth);
  output.clear();
  AppendPersonLine(oldPerson, output);
  WriteDatabaseLine(saves, output);
  people.Next();
}

bool NextOldLine(OldLines& old, std::string& line) {
  if (old.kept < old.headerLines.size()) {
    line = std::move(old.headerLines[old.kept++]);
    return true;
  }
  if (old.reader == nullptr || LinesEnded(*old.reader)) return false;
  ReadTextLine(*old.reader, line);
  return true;
}

// The merge of the old lines and the people, and then the people left.
template <typename People>
void MergeOldLines(Saves& saves, People& people, OldLines& old) {
  std::string line;
  std::string output;
  PersonRecord oldPerson;
  while (NextOldLine(old, line)) {
    if (people.Ended()) {  // no person left: the rest is copied as it is
      WriteDatabaseLine(saves, line);
      continue;
    }
    // The rest of the line is read only for a merge.
    int order = CompareLine(line, people.Person(), oldPerson);
    while (order > 0) {  // the person sorts before the old line: it is written first
      WritePendingPerson(saves, people, output);
      order = !people.Ended() ? CompareLine(line, people.Person(), oldPerson) : -1;
    }
    if (order == 0) {
      WriteMergedLine(saves, people, line, oldPerson, output);
    } else {
      WriteDatabaseLine(saves, line);
    }
  }
  while (!people.Ended()) WritePendingPerson(saves, people, output);
}

// Reads the header lines of the old file, which are not copied (the new file has its own); every
// other line they hold is a person line, merged in its place. `shown` is the line a warning shows.
OldHeader ReadOldHeader(OldLines& old, std::string& shown) {
  std::string line;
  ReadTextLine(*old.reader, line);
  if (line == DatabaseHeading) return OldHeader::kOldLayout;
  if (StartsWith(line, TitlePrefix)) {
    ReadTextLine(*old.reader, line);
    if (!line.empty() && line != DatabaseHeading && !StartsWith(line, TitlePrefix)) {
      old.headerLines.push_back(line);
    }
    ReadTextLine(*old.reader, line);
  }
  if (line == DatabaseHeading) return OldHeader::kCurrent;
  if (!StartsWith(line, TitlePrefix)) old.headerLines.push_back(line);
  shown = line;
  return OldHeader::kNotADatabase;
}

void ShowOldHeader(const Saves& saves, OldHeader header, const std::string& shown) {
  if (header == OldHeader::kOldLayout) {
    ConsoleLine("Updating old database to Kestran v" + std::string(ProgramVersion) + " format...");
  } else if (header == OldHeader::kNotADatabase) {
    ConsoleLine("Warning: " + saves.databasePath + " may not be a database file!");
    ConsoleLine("File header line was:");
    ConsoleLine(shown);
    ConsoleBell();
  }
}

// Starts reading the old file from its start, past its header lines.
void StartOldLines(Saves& saves, const OpenFile& file, const std::string& path, OldLines& old) {
  SeekToStart(file, saves.databasePath);
  StartLineReader(saves.oldLines, file, path);
  old.reader = &saves.oldLines;
  std::string shown;
  ReadOldHeader(old, shown);
}

// True when one merge at the commit writes what merges at every save would: when no line of the
// old database holds a Ctrl-Z (which a line read back from a work file could end at), and every
// line a person can be merged into (one whose address begins with a digit, as every address found
// does) holds a good date-time (a bad one stops the save that meets it) and counts of 0 to 999999
// (which a merge adds to without going back below the widest count written as it is).
bool MergesOnce(Saves& saves, const std::string& path) {
  SeekToStart(saves.oldDatabase, saves.databasePath);
  StartLineReader(saves.oldLines, saves.oldDatabase, path);
  std::string line;
  PersonRecord person;
  while (!LinesEnded(saves.oldLines)) {
    ReadTextLine(saves.oldLines, line);
    if (line.find('\x1a') != std::string::npos) return false;
    ParsePersonLine(line, person);
    if (!IsDigit(person.address[0])) continue;
    if (!IsGoodDateTime(FieldText(person.dateTime)) || person.msgs < 0 ||
        person.msgs > kWidestCount || person.your < 0 || person.your > kWidestCount) {
      return false;
    }
  }
  return true;
}

// The 124-character rule for the text of the move that makes the old copy.
std::string OldCopyPath(const Saves& saves) {
  return saves.workDir + kOldCopyFile;
}

void CheckOldCopyCommand(const Saves& saves) {
  CheckCommandLength("MOVE " + saves.databasePath + " " + OldCopyPath(saves));
}

// The first save of a packet reads the database as it was before the packet; it is found by the
// existence probe. A database that is there but cannot be read stops the run, so it is never lost.
// False when there is none.
bool FindOldDatabase(Saves& saves) {
  const std::string found = FindExisting(saves.databasePath);
  OpenFile probe = OpenIfExists(found);
  if (probe.fd < 0) {
    ConsoleBell();
    // A symbolic link whose file is missing stays a link: the new file is made where it points.
    saves.databaseFile = FollowLinks(saves.databasePath);
    return false;
  }
  if (!IsRegularFile(probe)) StopWithFailure("Path/File access error", saves.databasePath);

  CheckOldCopyCommand(saves);
  saves.databaseFile = FollowLinks(found);
  // The old copy is a second name of the old database rather than the database moved away, so that
  // the database stays complete at its place until the new one replaces it. (A database that is
  // the old copy itself was refused before the unpacking.)
  const std::string oldCopyPath = OldCopyPath(saves);
  LinkOrCopy(saves.databaseFile, oldCopyPath);
  saves.oldCopyMade = true;
  saves.permissionsFrom = saves.databaseFile;
  saves.oldDatabase = std::move(probe);
  return true;
}

// A title line other than the one of the database the packet replaces: while the clock is still
// in that one's second the save waits for the next, so that the ledger tells the two databases
// apart by their title lines, which a hand edit of person lines keeps.
std::string NewTitleLine(const Saves& saves, std::string_view modeText) {
  constexpr int kWait = 50;  // milliseconds
  std::string title = TitleLine(modeText, LocalTimeAndDate());
  for (int waited = 0; title == saves.avoidTitle && waited < 2000; waited += kWait) {
    SleepMilliseconds(kWait);
    title = TitleLine(modeText, LocalTimeAndDate());
  }
  return title;
}

void StartNewDatabase(Saves& saves, std::string_view modeText) {
  StartDatabase(saves.writer, saves.latest, saves.databaseFile, saves.databasePath);
  saves.titleLine = NewTitleLine(saves, modeText);
  if (!saves.oneMerge) WriteHeader(saves, saves.titleLine);
}

// The table's people, each date-time checked in person order as a merge checks them, kept for the
// one merge.
void HoldTable(Saves& saves, const Folx& folx) {
  std::vector<PendingPerson> people;
  people.reserve(static_cast<std::size_t>(folx.peopleCount));
  for (TablePeople table{folx, LowestPerson(folx)}; !table.Ended(); table.Next()) {
    const PersonRecord& person = table.Person();
    const double stamp = DateStamp(FieldText(person.dateTime), DateOwner{&person, false});
    people.push_back(PendingPerson{person, stamp});
  }
  HoldPeople(saves.pending, std::move(people));
}

// The table's people held for the one merge, or merged with the old lines into the new database.
void MergeTable(Saves& saves, const Folx& folx, OldLines& old) {
  if (saves.oneMerge) {
    HoldTable(saves, folx);
    return;
  }
  TablePeople table{folx, LowestPerson(folx)};
  MergeOldLines(saves, table, old);
  FinishDatabase(saves.writer);
}

void FirstSave(Saves& saves, Folx& folx) {
  const bool found = FindOldDatabase(saves);
  saves.pending.beside = saves.databaseFile;
  saves.pending.displayPath = saves.databasePath;
  // The new database's file is made (and, as a merge at every save has it, its header written)
  // before anything is said, so that a directory that takes no file stops the save at the same
  // moment whichever way the packet is merged.
  if (found) {
    saves.oneMerge = false;
    StartNewDatabase(saves, kFileUpdated);
  }
  ConsoleWrite("Found" + ConsoleNumber(static_cast<std::int64_t>(folx.peopleCount)) +
               "people to add");
  OldLines old;
  if (!found) {
    ConsoleLine("... Database not found!");
    ConsoleLine("Creating new database file " + saves.databasePath + "...");
    saves.oneMerge = !saves.mergeAtEverySave;
    StartNewDatabase(saves, kFileCreated);
    MergeTable(saves, folx, old);
    return;
  }
  ConsoleLine(" to database file " + saves.databasePath + "...");
  const std::string oldCopyPath = OldCopyPath(saves);
  StartLineReader(saves.oldLines, saves.oldDatabase, oldCopyPath);
  old.reader = &saves.oldLines;
  std::string shown;
  const OldHeader header = ReadOldHeader(old, shown);
  ShowOldHeader(saves, header, shown);
  saves.oneMerge = !saves.mergeAtEverySave && MergesOnce(saves, oldCopyPath);
  // The lines are read again from the start, past the header lines the check has shown.
  OldLines again;
  if (!saves.oneMerge) StartOldLines(saves, saves.oldDatabase, oldCopyPath, again);
  MergeTable(saves, folx, again);
}

void LaterSave(Saves& saves, Folx& folx) {
  CheckOldCopyCommand(saves);
  if (saves.oneMerge) {
    saves.titleLine = NewTitleLine(saves, kFileUpdated);
  } else {
    // This save reads what the save before it wrote.
    SwapWorkFiles(saves.latest, saves.spare);
    StartNewDatabase(saves, kFileUpdated);
  }
  ConsoleLine("Found" + ConsoleNumber(static_cast<std::int64_t>(folx.peopleCount)) +
              "people to add to database file " + saves.databasePath + "...");
  OldLines old;
  if (!saves.oneMerge) StartOldLines(saves, saves.spare.file, saves.databasePath, old);
  MergeTable(saves, folx, old);
}

// The one merge: the old database's lines and the people the saves held.
void MergeHeldPeople(Saves& saves) {
  saves.totalEntries = 0;
  StartDatabase(saves.writer, saves.latest, saves.databaseFile, saves.databasePath);
  WriteHeader(saves, saves.titleLine);
  HeldPeople people;
  StartPendingStream(saves.pending, people.stream);
  OldLines old;
  if (saves.oldDatabase.fd >= 0) StartOldLines(saves, saves.oldDatabase, OldCopyPath(saves), old);
  MergeOldLines(saves, people, old);
  FinishDatabase(saves.writer);
  DropPendingPeople(saves.pending);
}

}  // namespace

void MergeSave(Saves& saves, Folx& folx) {
  if (!saves.oneMerge) saves.totalEntries = 0;
  ConsoleLine("Saving new entries to disk!");
  if (!saves.saved) {
    FirstSave(saves, folx);
  } else {
    LaterSave(saves, folx);
  }
  saves.saved = true;
  ClearFolx(folx);
}

void FinishSaves(Saves& saves) {
  // The one merge gives the held people back: a second call finds none.
  if (!saves.saved || !saves.oneMerge || !HoldsPeople(saves.pending)) return;
  MergeHeldPeople(saves);
}

void CommitSaves(Saves& saves) {
  if (!saves.saved) return;
  FinishSaves(saves);
  ReplaceDatabase(saves.latest, saves.databaseFile, saves.permissionsFrom, saves.databasePath);
  DropWorkFile(saves.spare);
  saves.oldDatabase = OpenFile();
  saves.saved = false;
}
