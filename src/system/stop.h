// The one way a run ends early: thrown, caught in main, which reports it and exits.
#pragma once

#include <string>

// A stop of the run. The program's own fatal messages are already on standard output when it is
// thrown; `errorLine`, when not empty, is written to standard error as "kestran: " + errorLine.
struct Stop {
  std::string errorLine;
  int exitStatus = 1;
};

// A stop whose error line is the text as it stands.
[[noreturn]] void StopWithText(const std::string& errorLine);

// A standard failure: the failure text (such as "File not found") and what failed (a path).
[[noreturn]] void StopWithFailure(const std::string& failureText, const std::string& what);

// The failure text for an errno of a file operation.
std::string FailureTextForErrno(int error);

// The failure text for an errno of a file operation on the path: ENOENT is "Path not found" when a
// directory on the path is missing.
std::string FailureTextForPath(int error, const std::string& path);

// A standard failure of a file operation that set errno.
[[noreturn]] void StopWithErrno(int error, const std::string& what);
