// The new database file while it is written: a file of its own beside the database, renamed over
// the database only when it is complete, and removed if the run stops before that.
#pragma once

#include <string>
#include <string_view>

#include "run/files.h"

struct DatabaseWriter {
  std::string targetPath;       // the file the finished database replaces
  std::string displayPath;      // the database path as configured, named in failure messages
  std::string permissionsFrom;  // the old database whose permission bits the new one keeps
  std::string temporaryPath;
  OpenFile file;
  std::string buffer;
  DatabaseWriter() = default;
  DatabaseWriter(const DatabaseWriter&) = delete;
  DatabaseWriter& operator=(const DatabaseWriter&) = delete;
  ~DatabaseWriter();  // removes the unfinished file
};

// Creates the new file beside the target.
void StartDatabase(DatabaseWriter& writer, const std::string& targetPath,
                   const std::string& displayPath, const std::string& permissionsFrom);

// Appends one line and its CR LF.
void WriteLine(DatabaseWriter& writer, std::string_view line);

// Writes out the buffer, flushes the file to disk and renames it over the target.
void FinishDatabase(DatabaseWriter& writer);
