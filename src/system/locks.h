// One run at a time: the kernel's exclusive lock on a directory, held while the lock lives and
// dropped by the kernel when the process ends however it ends, so nothing is left to remove.
#pragma once

#include <string>

#include "system/files.h"

struct DirectoryLock {
  OpenFile directory;
  SystemError error = SystemError::kNone;  // what failed, for kFailed
};

enum class LockOutcome { kLocked, kHeld, kNoDirectory, kFailed };

// Locks the directory ("" for the current one) without waiting: kHeld when another process holds
// it, kNoDirectory when it does not exist, kFailed (with the lock's `error`) for any other
// failure.
LockOutcome LockDirectory(const std::string& directory, DirectoryLock& lock);

// True when both paths ("" for the current directory) name one existing directory.
bool SameDirectory(const std::string& a, const std::string& b);
