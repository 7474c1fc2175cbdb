// Where an export of the directory (and the table of a lookup) goes: standard output, every
// failure to write it seen, or a file that is written beside its place and renamed into it only
// when complete, so it is never seen half written.
#pragma once

#include <string>
#include <string_view>

#include "database/work_file_writer.h"
#include "system/files.h"

struct ExportTarget {
  std::string outputPath;  // empty for standard output
  std::string targetFile;  // the file replaced: the output path with links followed
  OpenFile standardOutput;
  WorkFile work;
  WorkFileWriter writer;
  std::string buffer;
};

// Starts an export into the file, or to standard output when the path is empty.
void StartExport(ExportTarget& target, const std::string& outputPath);
void ExportWrite(ExportTarget& target, std::string_view text);
// Writes out the rest; a file then gets the permission bits of the one it replaces (or the usual
// ones), is flushed to disk and renamed into place.
void FinishExport(ExportTarget& target);
