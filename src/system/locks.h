// One run at a time: the kernel's exclusive lock on a lock file of the user's own, held while the
// lock lives and dropped by the kernel when the process ends however it ends. The lock is a write
// lock of the open file, which needs the file open for writing, and the file has mode 0600, so no
// other user can take it; the file stays between runs, so no run removes one another run holds.
#pragma once

#include <cstdint>
#include <string>

#include "system/files.h"
#include "system/stop.h"

struct FileLock {
  OpenFile file;
};

enum class LockOutcome : std::uint8_t {
  kLocked,
  kHeld,        // another process holds it
  kOtherUsers,  // the lock file belongs to another user (`owner`)
  kNotRegular,  // the lock file is a symbolic link, a directory, a FIFO or the like
  kNotOpened,   // the lock file cannot be made or opened for writing: `error` says why
};

struct LockResult {
  LockOutcome outcome = LockOutcome::kLocked;
  SystemError error = SystemError::kNone;
  unsigned owner = 0;
};

// Takes the lock of the lock file at the path without waiting, making the file (mode 0600) when it
// is not there. A lock file of the user's own that others may open is made 0600 again. No link is
// followed and a FIFO cannot block the open.
LockResult TakeFileLock(const std::string& path, FileLock& lock);

// True when both paths ("" for the current directory) name one existing directory.
bool SameDirectory(const std::string& a, const std::string& b);
