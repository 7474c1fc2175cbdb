// The work files of a packet's saves. Each save writes the whole new database into a work file
// beside the database; the next save merges from it. Only when the packet is done is the last one
// flushed to disk and renamed over the database, so the database is always the one before the
// packet or the one after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "system/files.h"

// One work file: removed when it goes out of scope unless it has become the database.
struct WorkFile {
  std::string path;  // empty when there is none
  OpenFile file;
  std::uint64_t size = 0;  // bytes the latest save wrote into it
  WorkFile() = default;
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  ~WorkFile();
};

// Removes the work file now.
void DropWorkFile(WorkFile& file);
// Exchanges the two work files, names and all.
void SwapWorkFiles(WorkFile& a, WorkFile& b);

// Writes one save's database into a work file through a large buffer.
struct WorkFileWriter {
  WorkFile* target = nullptr;
  std::string displayPath;  // the database path as configured, named in failure messages
  std::string buffer;
};

// Starts writing into the work file: a new file beside the database file when it has none yet,
// otherwise the same file written again from its start (cheaper than a new one).
void StartWorkFile(WorkFileWriter& writer, WorkFile& file, const std::string& beside,
                   const std::string& displayPath);

// Appends one line and its CR LF.
void WriteLine(WorkFileWriter& writer, std::string_view line);
// Appends bytes that are whole lines already, each ended by CR LF.
void WriteLines(WorkFileWriter& writer, std::string_view lines);

// Writes out the buffer and cuts the file to what this save wrote.
void FinishWorkFile(WorkFileWriter& writer);

// Gives the work file the permission bits of the old database (or the usual ones when there was
// none), flushes it to disk, renames it over the database file and flushes the directory.
void ReplaceWithWorkFile(WorkFile& file, const std::string& databaseFile,
                         const std::string& permissionsFrom, const std::string& displayPath);
