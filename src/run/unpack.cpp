#include "run/unpack.h"

#include <optional>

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
[[noreturn]] void StopUnpacking(const std::string& errorLine, const std::string& workFile) {
  RemoveCaseVariants("", kMessageFile);
  RemoveQuietly(workFile);
  StopWithText(errorLine);
}

// A packet that is no regular file: the reason names what the user typed and where it was looked
// for, the place as the user wrote it (QWKPATH, or the directories of the path typed).
[[noreturn]] void StopForMissingPacket(const Settings& settings, const std::string& packetTyped,
                                       const std::string& builtPath,
                                       const std::string& packetPath) {
  const std::string& typed = packetTyped.empty() ? builtPath : packetTyped;
  const EntryKind kind = KindOfEntry(FollowLinks(packetPath));
  if (kind == EntryKind::kDirectory) {
    StopWithText(ReasonLine(StopReason::kPacketIsADirectory, typed));
  }
  if (kind != EntryKind::kNone) StopWithText(ReasonLine(StopReason::kPacketIsNoRegularFile, typed));
  std::string place = settings.qwkPath;
  EndWithSlash(place);
  if (typed.find('/') != std::string::npos) place = SplitPath(typed).directory;
  const std::string directory = SplitPath(builtPath).directory;
  if (!directory.empty() &&
      KindOfEntry(FollowLinks(FindExisting(directory))) != EntryKind::kDirectory) {
    StopWithText(ReasonLine(StopReason::kNoPacketDirectory, typed, {place}));
  }
  if (place.empty()) place = "the current directory";
  if (typed.find('.') == std::string::npos) {
    StopWithText(
        ReasonLine(StopReason::kNoSuchPacketAdded, typed, {SplitPath(builtPath).name, place}));
  }
  StopWithText(ReasonLine(StopReason::kNoSuchPacket, typed, {place}));
}

// True for Info-ZIP's unzip, whose exit statuses say what is wrong with an archive.
bool IsUnzip(const std::string& unarchiver) {
  const std::string program = unarchiver.substr(0, unarchiver.find(' '));
  return SplitPath(program).name == "unzip";
}

}  // namespace

std::string PacketPath(const Settings& settings, const std::string& packetName) {
  std::string name = packetName;
  if (name.find('.') == std::string::npos) name += ".QWK";
  // A name with a "/" in it is a path, absolute or from the current directory, as the shell
  // completed it (qwk/*.qwk); only a bare name lies in QWKPATH.
  if (name.find('/') != std::string::npos) return name;
  std::string path = settings.qwkPath;
  EndWithSlash(path);
  return path + name;
}

UnpackedPacket UnpackPacket(const Settings& settings, const std::string& packetName,
                            const std::string& packetTyped) {
  const std::string builtPath = PacketPath(settings, packetName);
  const std::string unarchiver = Unarchiver(settings);
  CheckCommandLength(unarchiver + " " + builtPath + " " + kMessageFile);
  const std::string workDir = WorkDirectory(settings);
  const std::string workFile = workDir + kMessageFile;
  CheckCommandLength(std::string("MOVE ") + kMessageFile + " " + workFile);

  std::string packetPath = FindExisting(builtPath);
  if (KindOfEntry(FollowLinks(packetPath)) != EntryKind::kRegular) {
    StopForMissingPacket(settings, packetTyped, builtPath, packetPath);
  }
  const std::string packetFile = packetPath;  // as found: the file an archive's reason names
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
  const std::optional<StopReason> archive =
      IsUnzip(unarchiver) ? ArchiveReason(result.exitStatus) : std::nullopt;
  const std::string failed = FailureText(kind == EntryKind::kNone ? SystemError::kFileNotFound
                                                                  : SystemError::kAccessError);
  if (archive) {
    StopUnpacking(ReasonLine(*archive, kMessageFile,
                             {packetFile, unarchiver, DescribeResult(result)}, failed),
                  workFile);
  }
  if (result.exitStatus != 0 && result.exitStatus != 1) {
    StopUnpacking(failed + ": " + kMessageFile + " (" + how + ")", workFile);
  }
  if (result.exitStatus == 1) {
    ReportOnStandardError("warning: " + DescribeResult(result) + " of: " + commandLine);
  }
  if (kind == EntryKind::kNone) {
    StopUnpacking(FailureText(SystemError::kFileNotFound) + ": " + kMessageFile + " (" + how + ")",
                  workFile);
  }
  if (kind != EntryKind::kRegular) {
    StopUnpacking(FailureText(SystemError::kAccessError) + ": " + kMessageFile + " (" + unarchiver +
                      " made no regular file of it from " + builtPath + ")",
                  workFile);
  }
  const SystemError failure = MoveIntoPlace(extracted, workFile);
  if (failure != SystemError::kNone) {
    StopUnpacking(
        FailureText(failure) + ": " + workFile + " (" + kMessageFile + " could not be moved there)",
        workFile);
  }
  // The archive may hold the member in more than one letter case: only the one moved is the run's.
  RemoveCaseVariants("", kMessageFile, SameDirectory("", workDir) ? kMessageFile : "");
  if (settings.scan.addressFrom == AddressSource::kHeaders) {
    UnpackHeadersFile(unarchiver, unarchiver == kDefaultUnzip, packetPath, builtPath, workDir);
  }
  return UnpackedPacket{workFile, workDir + kHeadersFile};
}

namespace {

// The packet is merged: a work file that cannot be removed (another user's in a shared work
// directory, a link or a FIFO put there) is named, and fails nothing.
void RemoveAfterTheRun(const std::string& path) {
  const SystemError error = DeleteFile(path);
  if (error != SystemError::kNone) {
    ReportOnStandardError("warning: " + FailureText(error) + ": " + path +
                          " (the clean-up could not remove it)");
  }
}

}  // namespace

void CleanUp(const Settings& settings, const UnpackedPacket& unpacked, const Saves& saves) {
  RemoveAfterTheRun(FindExisting(unpacked.messageFile));
  // HEADERS.DAT is there only when the packet held one.
  const std::string headers = FindExisting(unpacked.headersFile);
  if (settings.scan.addressFrom == AddressSource::kHeaders &&
      KindOfEntry(headers) != EntryKind::kNone) {
    RemoveAfterTheRun(headers);
  }
  if (saves.oldCopyMade) RemoveAfterTheRun(FindExisting(saves.oldCopyPath));
}

void RemoveWorkFilesLeft(const Settings& settings, const std::string& databaseFile) {
  const std::string workDir = WorkDirectory(settings);
  const std::string oldCopy = workDir + kOldCopyFile;
  RemoveLeftovers(databaseFile);
  RemoveLeftovers(oldCopy);
  for (const std::string& name : ExtractedFileNames(settings)) {
    RemoveLeftovers(workDir + name);
    RemoveCaseVariants("", name);
    RemoveCaseVariants(workDir, name);
  }
  // The old copy of the database that a run stopped or killed after its first save left; never
  // the database itself, which the run refused to be the old copy, compared as files.
  const std::string found = FindExisting(oldCopy);
  for (const std::string& entry : LinkChain(databaseFile)) {
    if (SameEntry(entry, found)) return;
  }
  RemoveOwnFile(found);
}
