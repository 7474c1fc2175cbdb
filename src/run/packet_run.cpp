#include "run/packet_run.h"

#include <memory>

#include "database/work_files.h"
#include "run/run.h"
#include "run/unpack.h"
#include "scan/packet_scan.h"
#include "system/console.h"
#include "system/files.h"
#include "system/locks.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "text/blanks_and_case.h"

namespace {

struct RunLocks {
  DirectoryLock database;
  DirectoryLock work;
};

[[noreturn]] void StopInUse(const std::string& what) {
  throw Stop{what + " is in use: another kestran run holds it"};
}

// The clean-up deletes the work directory's MESSAGES.DAT, and the unpacking removes every
// MESSAGES.DAT of the current and the work directory: a database that is one of them, or the
// configuration file itself, would be lost.
void CheckDatabaseIsNoOtherFile(const Settings& settings, const std::string& databaseFile) {
  const PathParts database = SplitPath(databaseFile);
  std::string reason;
  if (UpperCase(database.name) == kMessageFile &&
      (SameDirectory(database.directory, "") ||
       SameDirectory(database.directory, WorkDirectory(settings)))) {
    reason = std::string("the database cannot be the work file ") + kMessageFile;
  } else if (!settings.configFile.empty() && SameEntry(databaseFile, settings.configFile)) {
    reason = "the database cannot be the configuration file " + settings.configFile;
  }
  if (!reason.empty())
    StopWithFailure("Bad file name", settings.databasePath + " (" + reason + ")");
}

void LockRun(const Settings& settings, const std::string& databaseFile, RunLocks& locks) {
  const std::string databaseDirectory = SplitPath(databaseFile).directory;
  const std::string workDirectory = WorkDirectory(settings);
  // A directory that is not there stops the run before anything is unpacked, rather than the
  // save or the move into it after the whole scan.
  const LockOutcome database = LockDirectory(databaseDirectory, locks.database);
  if (database == LockOutcome::kHeld) StopInUse("the database " + settings.databasePath);
  if (database == LockOutcome::kNoDirectory) {
    StopWithFailure("Path not found", databaseDirectory + " (the directory of the database " +
                                          settings.databasePath + ")");
  }
  // One lock serves both when the database lies in the work directory.
  if (SameDirectory(databaseDirectory, workDirectory)) return;
  const LockOutcome work = LockDirectory(workDirectory, locks.work);
  if (work == LockOutcome::kHeld) {
    StopInUse("the work directory " + (workDirectory.empty() ? std::string(".") : workDirectory));
  }
  if (work == LockOutcome::kNoDirectory) {
    StopWithFailure("Path not found", workDirectory + " (the work directory)");
  }
}

// What a killed run left: its unfinished saves, old copies and moves.
void RemoveWhatAKilledRunLeft(const Settings& settings, const std::string& databaseFile) {
  const std::string workDir = WorkDirectory(settings);
  RemoveLeftovers(databaseFile);
  RemoveLeftovers(workDir + kOldCopyFile);
  RemoveLeftovers(workDir + kMessageFile);
}

void RunOnePacket(const Settings& settings, const std::string& packetName) {
  auto run = std::make_unique<Run>();
  run->settings = settings;
  run->settings.packetName = packetName;
  ClearFolx(run->folx);
  UnpackPacket(run->settings);
  run->saves.databasePath = run->settings.databasePath;
  run->saves.workDir = run->settings.workDir;
  ScanPacket(run->settings.scan, run->settings.workDir + kMessageFile, run->counters, run->folx,
             run->saves);
  CleanUp(*run);
  ConsoleLine();
}

}  // namespace

int RunPackets(const Settings& settings, const std::vector<std::string>& packetNames) {
  const std::string databaseFile = FollowLinks(FindExisting(settings.databasePath));
  CheckDatabaseIsNoOtherFile(settings, databaseFile);
  RunLocks locks;
  LockRun(settings, databaseFile, locks);
  RemoveWhatAKilledRunLeft(settings, databaseFile);
  int status = 0;
  for (const std::string& packetName : packetNames) {
    try {
      RunOnePacket(settings, packetName);
    } catch (const Stop& stop) {
      if (!stop.errorLine.empty()) ReportOnStandardError(stop.errorLine);
      status = 1;
    }
  }
  return status;
}
