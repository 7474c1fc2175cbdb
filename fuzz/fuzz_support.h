// What the fuzz targets share: a private scratch directory that each input is played out in, and
// the checks that hold after every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Makes a fresh directory under $TMPDIR (or /tmp) and makes it the current directory; it is
// removed with everything in it when the process exits normally.
void EnterScratchDirectory(const char* purpose);

// Removes every file (and empty directory) in the current directory, so each input starts clean.
void ClearScratchDirectory();

void WriteScratchFile(const std::string& path, std::string_view bytes);
// The whole file; false when it cannot be opened.
bool ReadScratchFile(const std::string& path, std::string& bytes);
bool ScratchFileExists(const std::string& path);

// The temporary files of an unfinished database save (".NAME.new-*") left in the directory.
std::vector<std::string> SaveLeftovers(const std::string& directory,
                                       const std::string& databaseName);

// Stops the process with a message, so that libFuzzer records the input as a crash.
[[noreturn]] void FuzzCheckFailed(const std::string& what);
