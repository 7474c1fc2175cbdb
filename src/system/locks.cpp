#include "system/locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::string DirectoryName(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

}  // namespace

LockResult TakeFileLock(const std::string& path, FileLock& lock) {
  LockResult result;
  OpenFile file(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (file.fd < 0) {
    if (errno == ELOOP || errno == EISDIR || errno == ENXIO) {
      result.outcome = LockOutcome::kNotRegular;
    } else {
      result.outcome = LockOutcome::kNotOpened;
      result.error = SystemErrorOfPath(errno, path);
    }
    return result;
  }
  struct stat info {};
  if (fstat(file.fd, &info) != 0) {
    result.outcome = LockOutcome::kNotOpened;
    result.error = SystemErrorOfErrno(errno);
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.outcome = LockOutcome::kNotRegular;
    return result;
  }
  if (info.st_uid != geteuid()) {
    result.outcome = LockOutcome::kOtherUsers;
    result.owner = info.st_uid;
    return result;
  }
  if ((info.st_mode & 077) != 0 && fchmod(file.fd, 0600) != 0) {
    result.outcome = LockOutcome::kNotOpened;
    result.error = SystemErrorOfErrno(errno);
    return result;
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  while (fcntl(file.fd, F_OFD_SETLK, &whole) != 0) {
    if (errno == EAGAIN || errno == EACCES) {
      result.outcome = LockOutcome::kHeld;
      return result;
    }
    if (errno != EINTR) {
      result.outcome = LockOutcome::kNotOpened;
      result.error = SystemErrorOfErrno(errno);
      return result;
    }
  }
  lock.file = std::move(file);
  return result;
}

bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return stat(DirectoryName(a).c_str(), &first) == 0 &&
         stat(DirectoryName(b).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}
