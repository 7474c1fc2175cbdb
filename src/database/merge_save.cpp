#include "database/merge_save.h"

#include <string>
#include <utility>

#include "database/line_merge.h"
#include "database/one_merge.h"
#include "database/person_line.h"
#include "system/console.h"
#include "system/files.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "text/failure_text.h"
#include "text/number_forms.h"
#include "text/program_version.h"

namespace {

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

// The run's command-length rule for the move that makes the old copy.
void CheckOldCopyCommand(const Saves& saves) {
  if (!saves.refusedCommand.empty()) {
    StopWithFailure(FailureText(SystemError::kCannotRun), saves.refusedCommand);
  }
}

// The first save of a packet reads the database as it was before the packet; it is found by the
// existence probe. A database that is there but cannot be read stops the run, so it is never lost.
// False when there is none.
bool FindOldDatabase(Saves& saves) {
  const std::string found = FindExisting(saves.databasePath);
  OpenFile probe;
  const SystemError error = OpenForReading(found, probe);
  if (!MeansMissing(error)) StopIfFailed(error, found);
  if (probe.fd < 0) {
    ConsoleBell();
    // A symbolic link whose file is missing stays a link: the new file is made where it points.
    saves.databaseFile = FollowLinks(saves.databasePath);
    return false;
  }
  if (!IsRegularFile(probe)) {
    StopWithFailure(FailureText(SystemError::kAccessError), saves.databasePath);
  }

  CheckOldCopyCommand(saves);
  saves.databaseFile = FollowLinks(found);
  // The old copy is a second name of the old database rather than the database moved away, so that
  // the database stays complete at its place until the new one replaces it. (A database that is
  // the old copy itself was refused before the unpacking.)
  const std::string& oldCopyPath = saves.oldCopyPath;
  StopIfFailed(LinkOrCopy(saves.databaseFile, oldCopyPath), oldCopyPath);
  saves.oldCopyMade = true;
  saves.permissionsFrom = saves.databaseFile;
  saves.oldDatabase = std::move(probe);
  return true;
}

void StartNewDatabase(Saves& saves, std::string_view modeText) {
  StartWorkFile(saves.writer, saves.latest, saves.databaseFile, saves.databasePath);
  saves.titleLine = TitleLine(modeText, LocalTimeAndDate());
  if (!saves.oneMerge) WriteHeader(saves, saves.titleLine);
}

// The table's people held for the one merge, or merged with the old lines into the new database.
void MergeTable(Saves& saves, const Folx& folx, OldLines& old) {
  if (saves.oneMerge) {
    HoldTable(saves, folx);
    return;
  }
  TablePeople table{folx, LowestPerson(folx)};
  MergeOldLines(saves, table, old);
  FinishWorkFile(saves.writer);
}

void FirstSave(Saves& saves, Folx& folx) {
  const bool found = FindOldDatabase(saves);
  saves.held.beside = saves.databaseFile;
  saves.held.displayPath = saves.databasePath;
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
  const std::string& oldCopyPath = saves.oldCopyPath;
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
    saves.titleLine = TitleLine(kFileUpdated, LocalTimeAndDate());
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

}  // namespace

void SaveTable(Saves& saves, Folx& folx) {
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
  if (!saves.saved || !saves.oneMerge || !HoldsPeople(saves.held)) return;
  MergeHeldPeople(saves);
}

void CommitSaves(Saves& saves) {
  if (!saves.saved) return;
  FinishSaves(saves);
  ReplaceWithWorkFile(saves.latest, saves.databaseFile, saves.permissionsFrom, saves.databasePath);
  DropWorkFile(saves.spare);
  saves.oldDatabase = OpenFile();
  saves.saved = false;
}
