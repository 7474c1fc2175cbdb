/*
 * Funnels failures into one thrown Stop: StopWithErrno picks a text from the errno and the path,
 * StopWithFailure appends what failed, and StopWithText throws, so destructors run on the way to
 * the catch.
 */
#include "system/stop.h"

#include <sys/stat.h>

#include <cerrno>

void StopWithText(const std::string& errorLine) {
  throw Stop{errorLine};
}

void StopWithFailure(const std::string& failureText, const std::string& what) {
  StopWithText(what.empty() ? failureText : failureText + ": " + what);
}

std::string FailureTextForErrno(int error) {
  switch (error) {
    case ENOENT:
      return "File not found";
    case ENOTDIR:
      return "Path not found";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Permission denied";
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return "Disk full";
    case ENAMETOOLONG:
    case EILSEQ:
      return "Bad file name";
    case ENOMEM:
      return "Out of memory";
    default:
      return "Path/File access error";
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

std::string FailureTextForPath(int error, const std::string& path) {
  // The errno arrives by value, so the stat in ParentDirectoryExists, which may overwrite the
  // global one, cannot alter the text chosen below.
  if (error == ENOENT && !ParentDirectoryExists(path)) return "Path not found";
  return FailureTextForErrno(error);
}

void StopWithErrno(int error, const std::string& what) {
  StopWithFailure(FailureTextForPath(error, what), what);
}
