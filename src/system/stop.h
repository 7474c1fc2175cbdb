// The one way a run ends early: thrown, caught in main, which reports it and exits. The system
// layer never stops the run itself: its calls report what failed, and the layers above decide.
#pragma once

#include <cstdint>
#include <string>

// What a call of the operating system found, as this layer reports it; the text layer above gives
// each its failure text.
enum class SystemError : std::uint8_t {
  kNone,
  kFileNotFound,      // no such file in a directory that exists
  kPathNotFound,      // a directory on the path is missing or is no directory
  kPermissionDenied,  // also a read-only file system
  kDiskFull,          // also a file size or disk quota limit
  kBadFileName,       // too long, or not valid in the file system's encoding
  kOutOfMemory,
  kAccessError,   // any other failure of a file
  kCannotRun,     // a program could not be started
  kInputPastEnd,  // a file ended before what had to be read from it
};

// A stop of the run. The program's own fatal messages are already on standard output when it is
// thrown. The error line, written to standard error after "kestran: ", is `errorLine` as it
// stands, or for a failed call of the operating system (`error` not kNone) the failure text of
// `error` and `what`; ErrorLine of the text layer gives it.
struct Stop {
  std::string errorLine;
  int exitStatus = 1;
  SystemError error = SystemError::kNone;
  std::string what;  // what the failed call was about: a path, a program
};

// A stop whose error line is the text as it stands.
[[noreturn]] void StopWithText(const std::string& errorLine);
// The same with its own exit status.
[[noreturn]] void StopWithText(const std::string& errorLine, int exitStatus);

// A standard failure: the failure text (such as "File not found") and what failed (a path).
[[noreturn]] void StopWithFailure(const std::string& failureText, const std::string& what);

// A failed call of the operating system, about `what`.
[[noreturn]] void StopForSystemError(SystemError error, const std::string& what);

// What an errno of a file operation reports.
SystemError SystemErrorOfErrno(int error);

// The same for an operation on the path: ENOENT is kPathNotFound when a directory on the path is
// missing.
SystemError SystemErrorOfPath(int error, const std::string& path);
