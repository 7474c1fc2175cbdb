// The files a run takes out of the packet: each is extracted into the current directory, moved into
// the work directory, read by the scan and deleted by the clean-up, and a file of one of these
// names found there before the unpacking is a stale one that is removed.
#pragma once

#include <string>
#include <vector>

#include "run/settings.h"

constexpr const char* kMessageFile = "MESSAGES.DAT";
// The packet's records of its messages, taken out only when the addresses come from it.
constexpr const char* kHeadersFile = "HEADERS.DAT";

// The names of the files this run takes out of its packets: MESSAGES.DAT, and HEADERS.DAT when
// ADDRESSFROM="HEADERS".
std::vector<std::string> ExtractedFileNames(const Settings& settings);
