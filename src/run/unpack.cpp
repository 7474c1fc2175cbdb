#include "run/unpack.h"

#include "run/headers_unpack.h"
#include "run/own_files.h"
#include "run/work_files.h"
#include "system/commands.h"
#include "system/console.h"
#include "system/files.h"
#include "system/locks.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "text/failure_text.h"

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

// unzip reads the last name of its archive path as a pattern (the directories before it as they
// stand): each character special to its patterns goes into a bracket of its own, which matches that
// character alone; the backslash, its escape character, is escaped in it.
std::string LiteralForUnzip(const std::string& path) {
  const PathParts parts = SplitPath(path);
  std::string literal = parts.directory;
  for (const char c : parts.name) {
    if (c == '\\') {
      literal += "[\\\\]";
    } else if (c == '*' || c == '?' || c == '[') {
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

std::string PacketPath(const Settings& settings, const std::string& packetName) {
  std::string path = settings.qwkPath;
  EndWithSlash(path);
  std::string name = packetName;
  if (name.find('.') == std::string::npos) name += ".QWK";
  // A packet named by its absolute path is taken as it stands.
  return name.front() == '/' ? name : path + name;
}

UnpackedPacket UnpackPacket(const Settings& settings, const std::string& packetName) {
  const std::string builtPath = PacketPath(settings, packetName);
  const std::string unarchiver = Unarchiver(settings);
  CheckCommandLength(unarchiver + " " + builtPath + " " + kMessageFile);
  const std::string workDir = WorkDirectory(settings);
  const std::string workFile = workDir + kMessageFile;
  CheckCommandLength(std::string("MOVE ") + kMessageFile + " " + workFile);

  std::string packetPath = FindExisting(builtPath);
  if (KindOfEntry(FollowLinks(packetPath)) != EntryKind::kRegular) {
    StopWithFailure(FailureText(SystemError::kFileNotFound), builtPath);
  }
  CheckPacketIsNoFileOfTheRun(settings, builtPath, packetPath);
  // Only a run that stopped leaves a message file; the scan must read this packet's.
  for (const std::string& name : ExtractedFileNames(settings)) {
    RemoveCaseVariants("", name);
    RemoveCaseVariants(workDir, name);
  }

  // The packet's path and the member name are data, never shell text; a path that begins with "-"
  // gets "./" in front, so that the unarchiver cannot take it for an option.
  if (packetPath.front() == '-') packetPath = "./" + packetPath;
  if (unarchiver == kDefaultUnzip) packetPath = LiteralForUnzip(packetPath);
  const std::string commandLine =
      unarchiver + " " + ShellWord(packetPath) + " " + ShellWord(kMessageFile);
  CommandResult result;
  StopIfFailed(RunShellCommand(commandLine, result), "/bin/sh");
  const std::string extracted = FindExisting(kMessageFile);
  const EntryKind kind = KindOfEntry(extracted);
  const std::string how =
      unarchiver + " did not extract it from " + builtPath + ": " + DescribeResult(result);
  if (result.exitStatus != 0 && result.exitStatus != 1) {
    StopUnpacking(kind == EntryKind::kNone ? FailureText(SystemError::kFileNotFound)
                                           : FailureText(SystemError::kAccessError),
                  std::string(kMessageFile) + " (" + how + ")", workFile);
  }
  if (result.exitStatus == 1) {
    ReportOnStandardError("warning: " + DescribeResult(result) + " of: " + commandLine);
  }
  if (kind == EntryKind::kNone) {
    StopUnpacking(FailureText(SystemError::kFileNotFound),
                  std::string(kMessageFile) + " (" + how + ")", workFile);
  }
  if (kind != EntryKind::kRegular) {
    StopUnpacking(FailureText(SystemError::kAccessError),
                  std::string(kMessageFile) + " (" + unarchiver +
                      " made no regular file of it from " + builtPath + ")",
                  workFile);
  }
  const SystemError failure = MoveIntoPlace(extracted, workFile);
  if (failure != SystemError::kNone) {
    StopUnpacking(FailureText(failure),
                  workFile + " (" + kMessageFile + " could not be moved there)", workFile);
  }
  // The archive may hold the member in more than one letter case: only the one moved is the run's.
  RemoveCaseVariants("", kMessageFile, SameDirectory("", workDir) ? kMessageFile : "");
  if (settings.scan.addressFrom == AddressSource::kHeaders) {
    UnpackHeadersFile(unarchiver, unarchiver == kDefaultUnzip, packetPath, builtPath, workDir);
  }
  return UnpackedPacket{workFile, workDir + kHeadersFile};
}

void CleanUp(const Settings& settings, const UnpackedPacket& unpacked, const Saves& saves) {
  const std::string messages = FindExisting(unpacked.messageFile);
  StopIfFailed(DeleteFile(messages), messages);
  // HEADERS.DAT is there only when the packet held one.
  const std::string headers = FindExisting(unpacked.headersFile);
  if (settings.scan.addressFrom == AddressSource::kHeaders &&
      KindOfEntry(headers) != EntryKind::kNone) {
    StopIfFailed(DeleteFile(headers), headers);
  }
  if (saves.oldCopyMade) {
    const std::string oldCopy = FindExisting(saves.oldCopyPath);
    StopIfFailed(DeleteFile(oldCopy), oldCopy);
  }
}
