#include "text/failure_text.h"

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
