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
  FileLock database;
  FileLock work;
  FileLock current;
};

// The current directory as a message names it.
std::string CurrentDirectoryName() {
  std::string name = AbsolutePath("");
  if (name.size() > 1) name.pop_back();
  return name.empty() ? std::string(".") : name;
}

// True when the lock is held and is that of the directory.
bool Covers(const FileLock& lock, const std::string& lockedDirectory,
            const std::string& directory) {
  return lock.file.fd >= 0 && SameDirectory(lockedDirectory, directory);
}

// Takes the lock of the directory ("" or ending in "/") for the run, or stops it: `what` names what
// the directory holds, `missing` is the failure's subject when the directory is not there.
void LockDirectory(const std::string& directory, const std::string& what,
                   const std::string& missing, FileLock& lock) {
  const std::string lockFile = directory + kLockFile;
  const LockResult result = TakeFileLock(lockFile, lock);
  switch (result.outcome) {
    case LockOutcome::kLocked:
      return;
    case LockOutcome::kHeld:
      StopWithText(what + " is in use: another kestran run holds it");
    case LockOutcome::kOtherUsers:
      StopWithText(what + " cannot be locked: its lock file " + lockFile +
                   " belongs to another user (uid " + std::to_string(result.owner) + ")");
    case LockOutcome::kNotRegular:
      StopWithText(what + " cannot be locked: its lock file " + lockFile + " is no regular file");
    case LockOutcome::kNotOpened:
      break;
  }
  // A directory that is not there stops the run before anything is unpacked, rather than the save
  // or the move into it after the whole scan.
  if (result.error == SystemError::kFileNotFound || result.error == SystemError::kPathNotFound) {
    StopWithFailure(FailureText(SystemError::kPathNotFound), missing);
  }
  StopWithFailure(FailureText(result.error), lockFile + " (the lock of " + what + ")");
}

// One lock for directories that are the same: a second lock of this process on one of them would
// be refused as another run's.
void LockRun(const Settings& settings, const std::string& databaseFile, RunLocks& locks) {
  const std::string databaseDirectory = SplitPath(databaseFile).directory;
  const std::string workDirectory = WorkDirectory(settings);
  LockDirectory(
      databaseDirectory, "the database " + settings.databasePath,
      databaseDirectory + " (the directory of the database " + settings.databasePath + ")",
      locks.database);
  if (!Covers(locks.database, databaseDirectory, workDirectory)) {
    LockDirectory(
        workDirectory,
        "the work directory " + (workDirectory.empty() ? std::string(".") : workDirectory),
        workDirectory + " (the work directory)", locks.work);
  }
  // The unarchiver extracts into the current directory: two runs there would take each other's
  // message file.
  if (!Covers(locks.database, databaseDirectory, "") && !Covers(locks.work, workDirectory, "")) {
    LockDirectory("", "the current directory " + CurrentDirectoryName(),
                  CurrentDirectoryName() + " (the current directory)", locks.current);
  }
}

// What a killed run left: its unfinished saves, old copies and moves.
void RemoveWhatAKilledRunLeft(const Settings& settings, const std::string& databaseFile) {
  RemoveWorkFilesLeft(settings, databaseFile);
  FinishKilledCommit(databaseFile, settings.databasePath);
}

// One packet's steps: unpack it, scan it, saving the table whenever it is full and once more at
// the end, commit the database and the ledger together, write the summary and remove the work
// files.
void RunOnePacket(const Settings& settings, const PacketArgument& packet,
                  const std::string& databaseFile) {
  auto run = std::make_unique<Run>();
  ClearFolx(run->folx);
  const UnpackedPacket unpacked = UnpackPacket(settings, packet.name, packet.typed);
  OpenLedger(run->ledger, databaseFile, settings.databasePath, settings.countAgain);
  run->saves.databasePath = settings.databasePath;
  run->saves.oldCopyPath = WorkDirectory(settings) + kOldCopyFile;
  run->saves.avoidTitle = run->ledger.database.title;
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

int RunPackets(const Settings& settings, const std::vector<PacketArgument>& packets) {
  CheckDatabaseIsNoOtherFile(settings);
  // Every packet before any is read: the unpacking and the clean-up of one would remove or replace
  // a later packet that is a work file.
  for (const PacketArgument& packet : packets) {
    const std::string builtPath = PacketPath(settings, packet.name);
    CheckPacketIsNoFileOfTheRun(settings, builtPath, FindExisting(builtPath));
  }
  const std::string databaseFile = DatabaseFile(settings);
  RunLocks locks;
  LockRun(settings, databaseFile, locks);
  RemoveWhatAKilledRunLeft(settings, databaseFile);
  int status = 0;
  for (const PacketArgument& packet : packets) {
    try {
      RunOnePacket(settings, packet, databaseFile);
    } catch (const Stop& stop) {
      const std::string line = ErrorLine(stop);
      if (!line.empty()) ReportOnStandardError(line);
      status = 1;
    }
  }
  return status;
}
