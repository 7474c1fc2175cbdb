// The standard failure texts of the classic program, for what the system layer reports.
#pragma once

#include <string>

#include "system/files.h"
#include "system/stop.h"

// "File not found", "Path not found", "Permission denied", "Disk full", "Bad file name",
// "Out of memory", "Path/File access error", "Illegal function call", "Input past end of file".
std::string FailureText(SystemError error);

// Stops the run when the call of the operating system failed (error not kNone): the stop carries
// the error and what the call was about.
void StopIfFailed(SystemError error, const std::string& what);

// The line a stop writes on standard error after "kestran: ": the failure text of a failed call of
// the operating system and what it was about, otherwise the stop's own line.
std::string ErrorLine(const Stop& stop);

// The failure text and the reason for a file that is not the run's own regular file.
std::string FailureText(const OwnFileCheck& check);
std::string ReasonText(const OwnFileCheck& check);
