#include "run/own_files.h"

#include <vector>

#include "ledger/ledger.h"
#include "run/work_files.h"
#include "system/files.h"
#include "system/locks.h"
#include "system/stop.h"
#include "text/blanks_and_case.h"
#include "text/failure_text.h"

namespace {

// True when the path is the name in any letter case in the current or the work directory, the
// directories compared as files: every run removes each letter case of MESSAGES.DAT (and of
// HEADERS.DAT when it reads it) there.
bool IsWorkFile(const Settings& settings, const std::string& path, const std::string& name) {
  const PathParts parts = SplitPath(path);
  return UpperCase(parts.name) == name && (SameDirectory(parts.directory, "") ||
                                           SameDirectory(parts.directory, WorkDirectory(settings)));
}

// True for a name as the saves and moves give their work files: "." + a name + ".new-" and six
// characters. A run removes such files that a killed run left.
bool IsNamedAsAWorkFile(const std::string& name) {
  constexpr std::size_t kTail = 11;  // ".new-" and six characters
  return name.size() > kTail + 1 && name.front() == '.' &&
         name.compare(name.size() - kTail, 5, ".new-") == 0;
}

[[noreturn]] void StopOnName(const std::string& path, const std::string& reason) {
  StopWithFailure(FailureText(SystemError::kBadFileName), path + " (" + reason + ")");
}

}  // namespace

std::string DatabaseFile(const Settings& settings) {
  return FollowLinks(FindExisting(settings.databasePath));
}

void CheckDatabaseIsNoOtherFile(const Settings& settings) {
  const std::vector<std::string> chain = LinkChain(FindExisting(settings.databasePath));
  const std::string workDir = WorkDirectory(settings);
  const std::string oldCopy = workDir + kOldCopyFile;
  for (const std::string& entry : chain) {
    const PathParts parts = SplitPath(entry);
    // The clean-up deletes the old copy, and the first save replaces it; a run removes the one a
    // stopped run left, in any letter case.
    if (UpperCase(parts.name) == kOldCopyFile && SameDirectory(parts.directory, workDir)) {
      StopOnName(settings.databasePath, "the database cannot be the work file " + oldCopy);
    }
    // The unpacking removes every MESSAGES.DAT (and HEADERS.DAT) of the current and the work
    // directory.
    for (const std::string& name : ExtractedFileNames(settings)) {
      if (IsWorkFile(settings, entry, name)) {
        StopOnName(settings.databasePath, "the database cannot be the work file " + name);
      }
    }
    // A run opens its lock file for writing, and removes the files named as work files that a
    // killed run left.
    if (UpperCase(parts.name) == UpperCase(kLockFile)) {
      StopOnName(settings.databasePath,
                 std::string("the database cannot be the lock file ") + kLockFile);
    }
    if (IsNamedAsAWorkFile(parts.name)) {
      StopOnName(settings.databasePath,
                 "the database cannot be named as a work file .NAME.new-XXXXXX");
    }
  }
  // The save would replace the configuration file with a database.
  if (!settings.configFile.empty() && SameFile(chain.back(), settings.configFile)) {
    StopOnName(settings.databasePath,
               "the database cannot be the configuration file " + settings.configFile);
  }
}

namespace {

// What the entry (its last name not followed) is of the files that the runs remove or replace by
// name: the work files in any letter case, the ledger's files, the lock files and the files named
// as the saves name their work files; "" when it is none of them.
std::string RunFileOfTheEntry(const Settings& settings, const std::string& entry,
                              const std::string& databaseFile) {
  for (const std::string& name : ExtractedFileNames(settings)) {
    if (IsWorkFile(settings, entry, name)) return "the work file " + name;
  }
  if (IsLedgerFile(entry, databaseFile)) {
    return "the database's ledger " + LedgerPath(settings.databasePath);
  }
  if (IsWorkFile(settings, entry, kOldCopyFile))
    return std::string("the work file ") + kOldCopyFile;
  if (IsNamedAsAWorkFile(SplitPath(entry).name)) return "named as a work file .NAME.new-XXXXXX";
  return "";
}

// The same for each path of the link chain in turn: a file reached through a link that is a run's
// file, or that is a link to one, would be lost.
std::string RunFileOnTheWay(const Settings& settings, const std::vector<std::string>& chain,
                            const std::string& databaseFile) {
  for (const std::string& entry : chain) {
    const std::string reason = RunFileOfTheEntry(settings, entry, databaseFile);
    if (!reason.empty()) return reason;
  }
  return "";
}

}  // namespace

void CheckPacketIsNoFileOfTheRun(const Settings& settings, const std::string& builtPath,
                                 const std::string& packetPath) {
  const std::vector<std::string> chain = LinkChain(packetPath);
  if (KindOfEntry(chain.back()) != EntryKind::kRegular) return;
  const std::string databaseFile = DatabaseFile(settings);
  std::string reason;
  if (SameFile(packetPath, databaseFile)) {
    reason = "the database " + settings.databasePath;
  } else if (!settings.configFile.empty() && SameFile(packetPath, settings.configFile)) {
    reason = "the configuration file " + settings.configFile;
  } else {
    // The unpacking, the saves, the commit and the clean-up remove or replace these files by name.
    reason = RunFileOnTheWay(settings, chain, databaseFile);
  }
  if (!reason.empty()) StopOnName(builtPath, "the packet cannot be " + reason);
}

void CheckOutputIsNoFileOfTheRun(const Settings& settings, const std::string& outputPath) {
  const std::vector<std::string> chain = LinkChain(outputPath);
  const std::string databaseFile = DatabaseFile(settings);
  std::string reason;
  // The database by name too: an export where the database is not there yet would become it.
  if (SameFile(outputPath, databaseFile) || SameEntry(chain.back(), databaseFile)) {
    reason = "the database " + settings.databasePath;
  } else if (!settings.configFile.empty() && SameFile(outputPath, settings.configFile)) {
    reason = "the configuration file " + settings.configFile;
  } else {
    reason = RunFileOnTheWay(settings, chain, databaseFile);
  }
  // An export renamed over a lock file would let a second run take a lock of its own beside one
  // that a run holds.
  for (const std::string& entry : chain) {
    const PathParts parts = SplitPath(entry);
    if (reason.empty() && parts.name == kLockFile &&
        (SameDirectory(parts.directory, SplitPath(databaseFile).directory) ||
         SameDirectory(parts.directory, "") ||
         SameDirectory(parts.directory, WorkDirectory(settings)))) {
      reason = std::string("the lock file ") + kLockFile;
    }
  }
  if (!reason.empty()) StopOnName(outputPath, "the output cannot be " + reason);
}
