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
  const std::string oldCopy = WorkDirectory(settings) + kOldCopyFile;
  for (const std::string& entry : chain) {
    // The clean-up deletes the old copy, and the first save replaces it.
    if (SameEntry(entry, oldCopy)) {
      StopOnName(settings.databasePath, "the database cannot be the work file " + oldCopy);
    }
    // The unpacking removes every MESSAGES.DAT (and HEADERS.DAT) of the current and the work
    // directory.
    for (const std::string& name : ExtractedFileNames(settings)) {
      if (IsWorkFile(settings, entry, name)) {
        StopOnName(settings.databasePath, "the database cannot be the work file " + name);
      }
    }
  }
  // The save would replace the configuration file with a database.
  if (!settings.configFile.empty() && SameFile(chain.back(), settings.configFile)) {
    StopOnName(settings.databasePath,
               "the database cannot be the configuration file " + settings.configFile);
  }
}

void CheckPacketIsNoFileOfTheRun(const Settings& settings, const std::string& builtPath,
                                 const std::string& packetPath) {
  const std::vector<std::string> chain = LinkChain(packetPath);
  if (KindOfEntry(chain.back()) != EntryKind::kRegular) return;
  const std::string databaseFile = DatabaseFile(settings);
  const std::string ledger = LedgerPath(databaseFile);
  const std::string pendingLedger = PendingLedgerPath(databaseFile);
  std::string reason;
  if (SameFile(packetPath, databaseFile)) {
    reason = "the database " + settings.databasePath;
  } else if (!settings.configFile.empty() && SameFile(packetPath, settings.configFile)) {
    reason = "the configuration file " + settings.configFile;
  }
  // The unpacking, the saves, the commit and the clean-up remove or replace these files by name,
  // so a packet that is one, or is reached through a link that is one, would be lost.
  for (const std::string& entry : chain) {
    if (!reason.empty()) break;
    for (const std::string& name : ExtractedFileNames(settings)) {
      if (reason.empty() && IsWorkFile(settings, entry, name)) reason = "the work file " + name;
    }
    if (!reason.empty()) break;
    if (SameEntry(entry, ledger) || SameEntry(entry, pendingLedger)) {
      reason = "the database's ledger " + LedgerPath(settings.databasePath);
    } else if (IsWorkFile(settings, entry, kOldCopyFile)) {
      reason = std::string("the work file ") + kOldCopyFile;
    } else if (IsNamedAsAWorkFile(SplitPath(entry).name)) {
      reason = "named as a work file .NAME.new-XXXXXX";
    }
  }
  if (!reason.empty()) StopOnName(builtPath, "the packet cannot be " + reason);
}
