// The standard failure texts, for what the system layer reports, and the reasons a stop gives in
// the user's own words after what failed.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// A stop whose reason the user can act on; each has its failure text and its words in one table.
enum class StopReason {
  kNoSuchPacket,           // a packet name with "." in it: where it was looked for
  kNoSuchPacketAdded,      // a name that got ".QWK": the name looked for, and where
  kNoPacketDirectory,      // the directory part of a packet path: the directory
  kPacketIsADirectory,     // (no detail)
  kPacketIsNoRegularFile,  // (no detail)
  kDamagedArchive,         // unzip's status 2 or 3: the packet file, the command, its status
  kNoArchive,              // unzip's status 9: the packet file, the command, its status
  kOutputIsADirectory,     // --output names a directory (no detail)
};

// "FAILURE TEXT: what (reason)", the details put into the reason's words in their order. The
// failure text is the reason's own, or for the archive's reasons `failureText`.
std::string ReasonLine(StopReason reason, const std::string& what,
                       const std::vector<std::string>& details = {},
                       const std::string& failureText = "");

// What unzip's exit status says of its archive: kDamagedArchive for 2 and 3, kNoArchive for 9;
// nothing for any other status.
std::optional<StopReason> ArchiveReason(int unzipExitStatus);
