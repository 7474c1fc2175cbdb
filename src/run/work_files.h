// The run's work files: their names, where they go, and the length rule of the commands that make
// and move them. Spelled here alone; the database layer gets the paths it needs from the run.
#pragma once

#include <string>
#include <vector>

#include "run/settings.h"

// The packet's message file, as the unarchiver extracts it and the scan reads it.
inline constexpr char kMessageFile[] = "MESSAGES.DAT";
// The database as it was before the packet, beside it for the merge and after a stop.
inline constexpr char kOldCopyFile[] = "KESTRAN.TMP";
// The packet's records of its messages, taken out only when the addresses come from it.
inline constexpr char kHeadersFile[] = "HEADERS.DAT";
// The lock file of a run, kept between runs in the database's directory, the work directory and
// the current directory.
inline constexpr char kLockFile[] = ".kestran.lock";

// The files a run takes out of the packet: each is extracted into the current directory, moved
// into the work directory, read by the scan and deleted by the clean-up, and a file of one of these
// names found there before the unpacking is a stale one that is removed. MESSAGES.DAT, and
// HEADERS.DAT when ADDRESSFROM="HEADERS".
std::vector<std::string> ExtractedFileNames(const Settings& settings);

// The work directory as the run uses it: empty, or ending in "/".
std::string WorkDirectory(const Settings& settings);

// The 124-character limit of a command line, kept for the commands a run gives or would give a
// command interpreter: the unarchiver's line and the moves of the work files. A command line is at
// most 124 characters long.
bool CommandFits(const std::string& commandLine);
// A longer one stops the run with "Illegal function call" before anything is done.
void CheckCommandLength(const std::string& commandLine);
// The move that would make the old copy of the database before the first save.
std::string OldCopyCommand(const Settings& settings);
