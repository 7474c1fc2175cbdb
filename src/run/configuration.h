// KESTRAN.CFG: the settings file, in the current directory unless the command line names another.
#pragma once

#include <string>
#include <vector>

#include "run/settings.h"
#include "text/line_reader.h"

// A significant line: as written (trimmed) and reduced (trimmed and upper-cased), same positions,
// and its number among the file's lines (from 1).
struct ConfigLine {
  std::string written;
  std::string reduced;
  std::size_t number = 0;
};

// Writes "Reading configuration file...", reads the file (KESTRAN.CFG unless told otherwise; its
// paths stay relative to the current directory) and fills every setting but the packet name. A line
// that matches no key stops the run with the two-line message; the stops name the file as given and
// the line number on standard error.
void ReadConfiguration(Settings& settings, const std::string& fileName = "KESTRAN.CFG");

// The next line whose first character, after trimming and upper-casing, is a letter A-Z; empty
// texts at the end of the file. All other lines are comments. `linesRead` counts the lines read
// from the file so far.
ConfigLine NextConfigLine(LineReader& reader, std::size_t* linesRead);

// The names that follow each opening double quote, up to the next double quote or the end.
std::vector<std::string> ParseYourNames(const std::string& text);
