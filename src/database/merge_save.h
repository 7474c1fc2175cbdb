// The merge-save: the people of the table merged into the database file.
#pragma once

#include <cstdint>
#include <string>

#include "database/database_writer.h"
#include "people/folx.h"
#include "system/line_reader.h"

// What the saves of one packet share. The database file itself is replaced only by CommitSaves,
// once, after the packet's last save; until then every save merges into a work file of its own
// and the next save merges from it.
struct Saves {
  std::string databasePath;       // as configured
  std::string workDir;            // empty, or ending in "/"
  std::int64_t newEntries = 0;    // people written as new lines, over the packet
  std::int64_t totalEntries = 0;  // person lines the latest save wrote
  bool oldCopyMade = false;       // workDir + "KESTRAN.TMP" is the database before the packet

  bool saved = false;           // a save has written `latest`
  std::string databaseFile;     // the file the database replaces: its path with links followed
  std::string permissionsFrom;  // the database before the packet; empty when there was none
  WorkFile latest;              // what the latest save wrote
  WorkFile spare;               // the file before it, written again by the next save
  // True when `latest` holds only lines without a Ctrl-Z, each ended by CR LF (no line that is
  // read or made holds a CR, an LF or a NUL): the next save splits it at CR LF, which gives the
  // lines the line reader would, and copies the lines it does not change as they are.
  bool latestPlain = false;
  // Each save's writer and readers of old lines, kept so that their buffers are allocated once.
  DatabaseWriter writer;
  LineReader oldLines;
  std::string plainBuffer;
};

// Writes the table's people into a new database: the header lines, then the old file's lines and
// the table's people merged in person order, people already in the file merged into their line.
// The first save of a packet makes the old database readable as workDir + "KESTRAN.TMP". Empties
// the table.
void MergeSave(Saves& saves, Folx& folx);

// After the packet's last save: its file, flushed to disk, replaces the database. Nothing when no
// save was made.
void CommitSaves(Saves& saves);
