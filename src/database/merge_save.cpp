#include "database/merge_save.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "database/database_writer.h"
#include "database/person_line.h"
#include "people/date_stamp.h"
#include "run/commands.h"
#include "run/console.h"
#include "run/files.h"
#include "run/stop.h"
#include "run/terminal.h"
#include "text/line_reader.h"
#include "text/number_forms.h"
#include "text/starts_with.h"

namespace {

// The files of one save.
struct SaveFiles {
  int pendingSlot = 0;
  bool databaseNotFound = false;
  DatabaseWriter database;
  OpenFile oldCopy;
  std::string oldCopyPath;
  LineReader oldLines;
};

void WriteDatabaseLine(Run& run, SaveFiles& files, std::string_view line) {
  WriteLine(files.database, line);
  ++run.counters.totalEntries;
}

void WriteHeader(SaveFiles& files, std::string_view modeText) {
  WriteLine(files.database, TitleLine(modeText, LocalTimeAndDate()));
  WriteLine(files.database, "");
  WriteLine(files.database, DatabaseHeading);
}

void WritePendingPerson(Run& run, SaveFiles& files, std::string& line) {
  const PersonRecord& person = run.folx.slots[files.pendingSlot];
  line.clear();
  AppendPersonLine(person, line);
  WriteDatabaseLine(run, files, line);
  ++run.counters.newEntries;
  files.pendingSlot = person.next;
}

// Only a database that is not there is replaced by a new one; one that is there but cannot be read
// stops the run, so that it is never lost.
bool DatabaseMissing(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == EILSEQ;
}

void PrepareDatabaseFiles(Run& run, SaveFiles& files) {
  const Settings& settings = run.settings;
  files.pendingSlot = LowestPerson(run.folx);

  const std::string found = FindExisting(settings.databasePath);
  int error = 0;
  OpenFile probe = TryOpenForReading(found, error);
  if (probe.fd < 0) {
    if (!DatabaseMissing(error)) StopWithErrno(error, settings.databasePath);
    ConsoleBell();
    files.databaseNotFound = true;
    run.oldDatabaseMoved = false;
    return;
  }
  if (!IsRegularFile(probe)) StopWithFailure("Path/File access error", settings.databasePath);
  probe = OpenFile();
  files.databaseNotFound = false;

  CheckCommandLength("MOVE " + settings.databasePath + " " + settings.workDir + "KESTRAN.TMP");
  // The old copy is a second name of the old database rather than the database moved away, so that
  // the database stays complete at its place until the new one replaces it.
  const std::string target = FollowLinks(found);
  files.oldCopyPath = settings.workDir + "KESTRAN.TMP";
  // The clean-up deletes the old copy: a database that is that very file would be lost.
  if (SameEntry(target, files.oldCopyPath)) {
    StopWithFailure("Bad file name", settings.databasePath +
                                         " (the database cannot be the work file " +
                                         files.oldCopyPath + ")");
  }
  LinkOrCopy(target, files.oldCopyPath);
  run.oldDatabaseMoved = true;

  StartDatabase(files.database, target, settings.databasePath, target);
  WriteHeader(files, kFileUpdated);
  files.oldCopy = OpenForReading(files.oldCopyPath);
  StartLineReader(files.oldLines, files.oldCopy, files.oldCopyPath);
}

void CheckOldHeader(const Run& run, SaveFiles& files) {
  std::string line;
  ReadTextLine(files.oldLines, line);
  if (line == DatabaseHeading) {
    ConsoleLine("Updating old database to Kestran v" + std::string(ProgramVersion) + " format...");
  } else if (StartsWith(line, TitlePrefix)) {
    ReadTextLine(files.oldLines, line);
    ReadTextLine(files.oldLines, line);
  }
  if (line != DatabaseHeading) {
    ConsoleLine("Warning: " + run.settings.databasePath + " may not be a database file!");
    ConsoleLine("File header line was:");
    ConsoleLine(line);
    ConsoleBell();
  }
}

void MergeOldLines(Run& run, SaveFiles& files) {
  std::string line;
  std::string output;
  PersonRecord oldPerson;
  while (!LinesEnded(files.oldLines)) {
    ReadTextLine(files.oldLines, line);
    if (files.pendingSlot == 0) {  // no table person left: the rest is copied as it is
      WriteDatabaseLine(run, files, line);
      continue;
    }
    ParsePersonKey(line, oldPerson);  // the rest of the line is read only for a merge
    int order = ComparePeople(oldPerson, run.folx.slots[files.pendingSlot]);
    while (order == -1) {
      WritePendingPerson(run, files, output);
      order =
          files.pendingSlot != 0 ? ComparePeople(oldPerson, run.folx.slots[files.pendingSlot]) : 1;
    }
    if (order == 0) {
      const PersonRecord& person = run.folx.slots[files.pendingSlot];
      ParsePersonLine(line, oldPerson);
      // 32-bit sums that wrap rather than overflow.
      oldPerson.msgs = static_cast<std::int32_t>(static_cast<std::uint32_t>(oldPerson.msgs) +
                                                 static_cast<std::uint32_t>(person.msgs));
      oldPerson.your = static_cast<std::int32_t>(static_cast<std::uint32_t>(oldPerson.your) +
                                                 static_cast<std::uint32_t>(person.your));
      const double personStamp = DateStamp(FieldText(person.dateTime), DateOwner{&person, false});
      const double oldStamp = DateStamp(FieldText(oldPerson.dateTime), DateOwner{&oldPerson, true});
      if (personStamp > oldStamp) std::memcpy(oldPerson.dateTime, person.dateTime, kDateTimeWidth);
      output.clear();
      AppendPersonLine(oldPerson, output);
      WriteDatabaseLine(run, files, output);
      files.pendingSlot = person.next;
    } else {
      WriteDatabaseLine(run, files, line);
    }
  }
}

void WriteRemainingPeople(Run& run, SaveFiles& files) {
  std::string output;
  while (files.pendingSlot != 0) WritePendingPerson(run, files, output);
}

}  // namespace

void MergeSave(Run& run) {
  const Settings& settings = run.settings;
  run.counters.totalEntries = 0;
  ConsoleLine("Saving new entries to disk!");
  SaveFiles files;
  PrepareDatabaseFiles(run, files);
  ConsoleWrite("Found" + ConsoleNumber(static_cast<std::int64_t>(run.folx.peopleCount)) +
               "people to add");
  if (files.databaseNotFound) {
    ConsoleLine("... Database not found!");
    ConsoleLine("Creating new database file " + settings.databasePath + "...");
    // A symbolic link whose file is missing stays a link: the new file is made where it points.
    StartDatabase(files.database, FollowLinks(settings.databasePath), settings.databasePath, "");
    WriteHeader(files, kFileCreated);
    WriteRemainingPeople(run, files);
  } else {
    ConsoleLine(" to database file " + settings.databasePath + "...");
    CheckOldHeader(run, files);
    MergeOldLines(run, files);
    WriteRemainingPeople(run, files);
    files.oldCopy = OpenFile();
  }
  FinishDatabase(files.database);
  ClearFolx(run.folx);
}
