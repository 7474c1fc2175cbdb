#include "text/failure_text.h"

namespace {

// Every reason a stop gives beside its failure text. "{}" stands for each detail in turn. The
// archive's reasons have none of their own: theirs says what the unarchiver left, "File not found"
// when it extracted no MESSAGES.DAT and "Path/File access error" when it left a damaged one.
struct ReasonEntry {
  StopReason reason;
  const char* failureText;  // nullptr: the caller's
  const char* words;
};

constexpr ReasonEntry kReasons[] = {
    {StopReason::kNoSuchPacket, "File not found", "no such packet in {}, in any letter case"},
    {StopReason::kNoSuchPacketAdded, "File not found",
     "no such packet {} in {}, in any letter case"},
    {StopReason::kNoPacketDirectory, "File not found", "no directory {}, in any letter case"},
    {StopReason::kPacketIsADirectory, "File not found", "is a directory, not a packet"},
    {StopReason::kPacketIsNoRegularFile, "File not found", "is no regular file"},
    {StopReason::kDamagedArchive, nullptr, "{} is a damaged ZIP archive: {} gave {}"},
    {StopReason::kNoArchive, nullptr, "{} is no ZIP archive: {} gave {}"},
    {StopReason::kOutputIsADirectory, "Path/File access error",
     "is a directory; --output names the file to write"},
};

const ReasonEntry& EntryOf(StopReason reason) {
  for (const ReasonEntry& entry : kReasons) {
    if (entry.reason == reason) return entry;
  }
  return kReasons[0];
}

}  // namespace

std::string FailureText(SystemError error) {
  switch (error) {
    case SystemError::kFileNotFound:
      return "File not found";
    case SystemError::kPathNotFound:
      return "Path not found";
    case SystemError::kPermissionDenied:
      return "Permission denied";
    case SystemError::kDiskFull:
      return "Disk full";
    case SystemError::kBadFileName:
      return "Bad file name";
    case SystemError::kOutOfMemory:
      return "Out of memory";
    case SystemError::kCannotRun:
      return "Illegal function call";
    case SystemError::kInputPastEnd:
      return "Input past end of file";
    default:
      return "Path/File access error";
  }
}

void StopIfFailed(SystemError error, const std::string& what) {
  if (error != SystemError::kNone) StopForSystemError(error, what);
}

std::string ErrorLine(const Stop& stop) {
  if (stop.error == SystemError::kNone) return stop.errorLine;
  const std::string text = FailureText(stop.error);
  return stop.what.empty() ? text : text + ": " + stop.what;
}

std::string FailureText(const OwnFileCheck& check) {
  return FailureText(check.problem == NotOwnFile::kMissing ? SystemError::kFileNotFound
                                                           : SystemError::kAccessError);
}

std::string ReasonText(const OwnFileCheck& check) {
  switch (check.problem) {
    case NotOwnFile::kSymbolicLink:
      return "a symbolic link";
    case NotOwnFile::kMissing:
      return "no file";
    case NotOwnFile::kOpenFailed:
      return FailureText(check.error);
    case NotOwnFile::kNotRegular:
      return "not a regular file";
    case NotOwnFile::kOtherUser:
      return "a file of another user";
    default:
      return "";
  }
}

std::string ReasonLine(StopReason reason, const std::string& what,
                       const std::vector<std::string>& details, const std::string& failureText) {
  const ReasonEntry& entry = EntryOf(reason);
  const std::string words = entry.words;
  std::string text;
  auto detail = details.begin();
  std::size_t start = 0;
  for (std::size_t place = words.find("{}"); place != std::string::npos;
       place = words.find("{}", start)) {
    text.append(words, start, place - start);
    if (detail != details.end()) text += *detail++;
    start = place + 2;
  }
  text.append(words, start, std::string::npos);
  const std::string failure = entry.failureText != nullptr ? entry.failureText : failureText;
  return failure + ": " + what + " (" + text + ")";
}

std::optional<StopReason> ArchiveReason(int unzipExitStatus) {
  // Info-ZIP's unzip: 2 and 3 are errors in the archive's format, 9 an archive it could not find,
  // which is what it says of a file that holds no ZIP directory at all.
  if (unzipExitStatus == 2 || unzipExitStatus == 3) return StopReason::kDamagedArchive;
  if (unzipExitStatus == 9) return StopReason::kNoArchive;
  return std::nullopt;
}
