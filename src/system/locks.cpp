#include "system/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "system/stop.h"

namespace {

std::string DirectoryName(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

}  // namespace

LockOutcome LockDirectory(const std::string& directory, DirectoryLock& lock) {
  const std::string name = DirectoryName(directory);
  OpenFile dir(open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return LockOutcome::kNoDirectory;
    lock.error = SystemErrorOfPath(errno, name);
    return LockOutcome::kFailed;
  }
  while (flock(dir.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return LockOutcome::kHeld;
    if (errno != EINTR) {
      lock.error = SystemErrorOfPath(errno, name);
      return LockOutcome::kFailed;
    }
  }
  lock.directory = std::move(dir);
  return LockOutcome::kLocked;
}

bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return stat(DirectoryName(a).c_str(), &first) == 0 &&
         stat(DirectoryName(b).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}
