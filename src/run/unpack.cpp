#include "run/unpack.h"

#include "database/work_files.h"
#include "system/commands.h"
#include "system/console.h"
#include "system/files.h"
#include "system/stop.h"
#include "system/terminal.h"

namespace {

constexpr const char* kDefaultUnzip = "unzip -o -C";

void EndWithSlash(std::string& path) {
  if (!path.empty() && path.back() != '/') path += '/';
}

// Without an UNARCHIVE line: PKUNZIP.EXE where there is one, otherwise Info-ZIP's unzip, told to
// overwrite without asking and to match the member name in any letter case.
std::string Unarchiver(const Settings& settings) {
  if (settings.unarchiveConfigured || ProgramOnPath(settings.unarchiveCommand)) {
    return settings.unarchiveCommand;
  }
  return kDefaultUnzip;
}

// unzip reads its archive name as a pattern: each of its wildcard characters goes into a bracket
// of its own, which matches that character alone.
std::string LiteralForUnzip(const std::string& path) {
  std::string literal;
  for (const char c : path) {
    if (c == '*' || c == '?' || c == '[') {
      literal += '[';
      literal += c;
      literal += ']';
    } else {
      literal += c;
    }
  }
  return literal;
}

// The unpacking failed: what the unarchiver left is removed, and the run stops before the scan.
[[noreturn]] void StopUnpacking(const std::string& failureText, const std::string& what,
                                const std::string& workFile) {
  RemoveCaseVariants("", kMessageFile);
  RemoveQuietly(workFile);
  StopWithFailure(failureText, what);
}

}  // namespace

std::string WorkDirectory(const Settings& settings) {
  std::string workDir = settings.workDir;
  EndWithSlash(workDir);
  return workDir;
}

void UnpackPacket(Settings& settings) {
  std::string path = settings.qwkPath;
  EndWithSlash(path);
  if (settings.packetName.find('.') == std::string::npos) settings.packetName += ".QWK";
  // A packet named by its absolute path is taken as it stands.
  const std::string builtPath =
      settings.packetName.front() == '/' ? settings.packetName : path + settings.packetName;
  const std::string unarchiver = Unarchiver(settings);
  CheckCommandLength(unarchiver + " " + builtPath + " " + kMessageFile);
  settings.workDir = WorkDirectory(settings);
  const std::string workFile = settings.workDir + kMessageFile;
  CheckCommandLength(std::string("MOVE ") + kMessageFile + " " + workFile);

  std::string packetPath = FindExisting(builtPath);
  if (KindOfEntry(FollowLinks(packetPath)) != EntryKind::kRegular) {
    StopWithFailure("File not found", builtPath);
  }
  // Only a run that stopped leaves a message file; the scan must read this packet's.
  RemoveCaseVariants("", kMessageFile);
  RemoveCaseVariants(settings.workDir, kMessageFile);

  // The packet's path and the member name are data, never shell text; a path that begins with "-"
  // gets "./" in front, so that the unarchiver cannot take it for an option.
  if (packetPath.front() == '-') packetPath = "./" + packetPath;
  if (unarchiver == kDefaultUnzip) packetPath = LiteralForUnzip(packetPath);
  const std::string commandLine =
      unarchiver + " " + ShellWord(packetPath) + " " + ShellWord(kMessageFile);
  const CommandResult result = RunShellCommand(commandLine);
  const std::string extracted = FindExisting(kMessageFile);
  const EntryKind kind = KindOfEntry(extracted);
  const std::string how =
      unarchiver + " did not extract it from " + builtPath + ": " + DescribeResult(result);
  if (result.exitStatus != 0 && result.exitStatus != 1) {
    StopUnpacking(kind == EntryKind::kNone ? "File not found" : "Path/File access error",
                  std::string(kMessageFile) + " (" + how + ")", workFile);
  }
  if (result.exitStatus == 1) {
    ReportOnStandardError("warning: " + DescribeResult(result) + " of: " + commandLine);
  }
  if (kind == EntryKind::kNone) {
    StopUnpacking("File not found", std::string(kMessageFile) + " (" + how + ")", workFile);
  }
  if (kind != EntryKind::kRegular) {
    StopUnpacking("Path/File access error",
                  std::string(kMessageFile) + " (" + unarchiver +
                      " made no regular file of it from " + builtPath + ")",
                  workFile);
  }
  const int failure = MoveIntoPlace(extracted, workFile);
  if (failure != 0) {
    StopUnpacking(FailureText(failure, workFile),
                  workFile + " (" + kMessageFile + " could not be moved there)", workFile);
  }
}

void CleanUp(const Run& run) {
  const std::string& workDir = run.settings.workDir;
  DeleteFile(FindExisting(workDir + kMessageFile));
  if (run.saves.oldCopyMade) DeleteFile(FindExisting(workDir + kOldCopyFile));
}
