#include "system/stop.h"

#include <sys/stat.h>

#include <cerrno>

void StopWithText(const std::string& errorLine) {
  StopWithText(errorLine, 1);
}

void StopWithText(const std::string& errorLine, int exitStatus) {
  throw Stop{errorLine, exitStatus, SystemError::kNone, std::string()};
}

void StopWithFailure(const std::string& failureText, const std::string& what) {
  StopWithText(what.empty() ? failureText : failureText + ": " + what);
}

void StopForSystemError(SystemError error, const std::string& what) {
  throw Stop{std::string(), 1, error, what};
}

SystemError SystemErrorOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return SystemError::kFileNotFound;
    case ENOTDIR:
      return SystemError::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return SystemError::kPermissionDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return SystemError::kDiskFull;
    case ENAMETOOLONG:
    case EILSEQ:
      return SystemError::kBadFileName;
    case ENOMEM:
      return SystemError::kOutOfMemory;
    default:
      return SystemError::kAccessError;
  }
}

namespace {

// ENOENT means a missing file only when the directory it should be in exists.
bool ParentDirectoryExists(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  // For "/x.cfg" the part before the slash is empty, so the root is named outright; "run/x.cfg"
  // gives "run".
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

SystemError SystemErrorOfPath(int error, const std::string& path) {
  if (error == ENOENT && !ParentDirectoryExists(path)) return SystemError::kPathNotFound;
  return SystemErrorOfErrno(error);
}
