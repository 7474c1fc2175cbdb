// The commands that read the directory and change nothing: a lookup, the list of those who write
// most, and the export for other programs. They read the database the configuration names, run no
// packet and take no lock: the database is only ever replaced by a rename, so they always read a
// whole file, also while a run is saving.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lookup/database_export.h"

struct DatabaseCommand {
  enum class Kind { kNone, kFind, kTop, kExport };
  Kind kind = Kind::kNone;
  std::string text;        // --find
  std::size_t count = 20;  // --top
  ExportFormat format = ExportFormat::kCsv;
  std::string outputPath;  // --output; empty for standard output
  bool outputGiven = false;
};

// Takes the option at arguments[i] (and what belongs to it) when it is one of --find, --top,
// --export and --output: true, with `i` at its last argument. A wrong use leaves its problem in
// `problem` ("missing TEXT after --find").
bool TakeDatabaseOption(const std::vector<std::string>& arguments, std::size_t& i,
                        DatabaseCommand& command, std::string& problem);

// What is wrong with the command line as a whole: a directory command with packets, --output
// without --export. Empty when nothing is.
std::string DatabaseCommandProblem(const DatabaseCommand& command, bool packetsGiven);

// Runs the command with the settings of the configuration file. Returns the exit status: --find 0
// when it found someone, 1 when not; the others 0.
int RunDatabaseCommand(const DatabaseCommand& command, const std::string& configFile);
