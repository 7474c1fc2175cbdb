// How many person lines a database holds.
#pragma once

#include <cstdint>
#include <string>

// The lines a save would merge: every line but the header lines, as the save's header check reads
// them. 0 when there is no database or it is no readable regular file.
std::int64_t CountPersonLines(const std::string& databasePath);
