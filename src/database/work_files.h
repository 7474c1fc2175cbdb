// The names of a run's work files in its work directory, spelled here alone.
#pragma once

// The packet's message file, as the unarchiver extracts it and the scan reads it.
inline constexpr char kMessageFile[] = "MESSAGES.DAT";
// The database as it was before the packet, beside it for the merge and after a stop.
inline constexpr char kOldCopyFile[] = "KESTRAN.TMP";
// The packet's records of its messages, taken out only when the addresses come from it.
inline constexpr char kHeadersFile[] = "HEADERS.DAT";
// The lock file of a run, kept between runs in the database's directory, the work directory and
// the current directory.
inline constexpr char kLockFile[] = ".kestran.lock";
