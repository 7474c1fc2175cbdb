// KESTRAN.CFG: the settings file in the current directory.
#pragma once

#include <string>
#include <vector>

#include "run/settings.h"
#include "system/line_reader.h"

// A significant line: as written (trimmed) and reduced (trimmed and upper-cased), same positions.
struct ConfigLine {
  std::string written;
  std::string reduced;
};

// Writes "Reading configuration file...", reads KESTRAN.CFG and fills every setting but the packet
// name. A line that matches no key stops the run with the two-line message.
void ReadConfiguration(Settings& settings);

// The next line whose first character, after trimming and upper-casing, is a letter A-Z; empty
// texts at the end of the file. All other lines are comments.
ConfigLine NextConfigLine(LineReader& reader);

// The names that follow each opening double quote, up to the next double quote or the end.
std::vector<std::string> ParseYourNames(const std::string& text);
