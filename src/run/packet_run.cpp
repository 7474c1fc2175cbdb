#include "run/packet_run.h"

#include <memory>

#include "database/person_count.h"
#include "ledger/packet_commit.h"
#include "run/own_files.h"
#include "run/run.h"
#include "run/unpack.h"
#include "run/work_files.h"
#include "scan/packet_scan.h"
#include "scan/summary.h"
#include "system/console.h"
#include "system/files.h"
#include "system/locks.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "text/failure_text.h"

namespace {

struct RunLocks {
  DirectoryLock database;
  DirectoryLock work;
  DirectoryLock current;
};

[[noreturn]] void StopInUse(const std::string& what) {
  StopWithText(what + " is in use: another kestran run holds it");
}

// True when the lock is held and is that of the directory.
bool Covers(const DirectoryLock& lock, const std::string& lockedDirectory,
            const std::string& directory) {
  return lock.directory.fd >= 0 && SameDirectory(lockedDirectory, directory);
}

// The current directory as a message names it.
std::string CurrentDirectoryName() {
  std::string name = AbsolutePath("");
  if (name.size() > 1) name.pop_back();
  return name.empty() ? std::string(".") : name;
}

// A lock that failed for another reason than a run holding it or a missing directory stops the
// run.
LockOutcome LockOrStop(const std::string& directory, DirectoryLock& lock) {
  const LockOutcome outcome = LockDirectory(directory, lock);
  if (outcome == LockOutcome::kFailed) {
    StopIfFailed(lock.error, directory.empty() ? std::string(".") : directory);
  }
  return outcome;
}

// One lock for directories that are the same: a second lock of this process on one of them would
// be refused as another run's.
void LockRun(const Settings& settings, const std::string& databaseFile, RunLocks& locks) {
  const std::string databaseDirectory = SplitPath(databaseFile).directory;
  const std::string workDirectory = WorkDirectory(settings);
  // A directory that is not there stops the run before anything is unpacked, rather than the
  // save or the move into it after the whole scan.
  const LockOutcome database = LockOrStop(databaseDirectory, locks.database);
  if (database == LockOutcome::kHeld) StopInUse("the database " + settings.databasePath);
  if (database == LockOutcome::kNoDirectory) {
    StopWithFailure(
        FailureText(SystemError::kPathNotFound),
        databaseDirectory + " (the directory of the database " + settings.databasePath + ")");
  }
  if (!Covers(locks.database, databaseDirectory, workDirectory)) {
    const LockOutcome work = LockOrStop(workDirectory, locks.work);
    if (work == LockOutcome::kHeld) {
      StopInUse("the work directory " + (workDirectory.empty() ? std::string(".") : workDirectory));
    }
    if (work == LockOutcome::kNoDirectory) {
      StopWithFailure(FailureText(SystemError::kPathNotFound),
                      workDirectory + " (the work directory)");
    }
  }
  // The unarchiver extracts into the current directory: two runs there would take each other's
  // message file.
  if (!Covers(locks.database, databaseDirectory, "") && !Covers(locks.work, workDirectory, "") &&
      LockOrStop("", locks.current) == LockOutcome::kHeld) {
    StopInUse("the current directory " + CurrentDirectoryName());
  }
}

// What a killed run left: its unfinished saves, old copies and moves.
void RemoveWhatAKilledRunLeft(const Settings& settings, const std::string& databaseFile) {
  const std::string workDir = WorkDirectory(settings);
  RemoveLeftovers(databaseFile);
  RemoveLeftovers(workDir + kOldCopyFile);
  for (const std::string& name : ExtractedFileNames(settings)) RemoveLeftovers(workDir + name);
  FinishKilledCommit(databaseFile);
}

// One packet's steps: unpack it, scan it, saving the table whenever it is full and once more at
// the end, commit the database and the ledger together, write the summary and remove the work
// files.
void RunOnePacket(const Settings& settings, const std::string& packetName,
                  const std::string& databaseFile) {
  auto run = std::make_unique<Run>();
  ClearFolx(run->folx);
  const UnpackedPacket unpacked = UnpackPacket(settings, packetName);
  OpenLedger(run->ledger, databaseFile, settings.databasePath, settings.countAgain);
  run->saves.databasePath = settings.databasePath;
  run->saves.oldCopyPath = WorkDirectory(settings) + kOldCopyFile;
  if (!CommandFits(OldCopyCommand(settings))) run->saves.refusedCommand = OldCopyCommand(settings);

  auto scan = std::make_unique<PacketScan>();
  StartPacketScan(*scan, settings.scan, unpacked.messageFile, unpacked.headersFile, run->ledger);
  while (ScanUntilTableFull(*scan, run->folx, run->ledger)) {
    ConsoleLine();
    SaveTable(run->saves, run->folx);
  }
  ConsoleLine();
  if (run->folx.peopleCount > 0) SaveTable(run->saves, run->folx);
  run->counters = scan->counters;
  scan.reset();

  // Without a save the total is the database as it stands.
  if (!run->saves.saved) run->saves.totalEntries = CountPersonLines(settings.databasePath);
  CommitPacket(run->saves, run->ledger);
  WriteSummary(run->counters, run->saves, settings.scan);
  CleanUp(settings, unpacked, run->saves);
  ConsoleLine();
}

}  // namespace

int RunPackets(const Settings& settings, const std::vector<std::string>& packetNames) {
  CheckDatabaseIsNoOtherFile(settings);
  // Every packet before any is read: the unpacking and the clean-up of one would remove or replace
  // a later packet that is a work file.
  for (const std::string& packetName : packetNames) {
    const std::string builtPath = PacketPath(settings, packetName);
    CheckPacketIsNoFileOfTheRun(settings, builtPath, FindExisting(builtPath));
  }
  const std::string databaseFile = DatabaseFile(settings);
  RunLocks locks;
  LockRun(settings, databaseFile, locks);
  RemoveWhatAKilledRunLeft(settings, databaseFile);
  int status = 0;
  for (const std::string& packetName : packetNames) {
    try {
      RunOnePacket(settings, packetName, databaseFile);
    } catch (const Stop& stop) {
      const std::string line = ErrorLine(stop);
      if (!line.empty()) ReportOnStandardError(line);
      status = 1;
    }
  }
  return status;
}
