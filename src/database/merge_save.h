// The merge-save: the people of the table merged into the database file, by the one merge of a
// packet's saves (one_merge.h) or by a merge at every save, behind the same calls.
#pragma once

#include <cstdint>
#include <string>

#include "database/held_people.h"
#include "database/work_file_writer.h"
#include "people/folx.h"
#include "text/line_reader.h"

// What the saves of one packet share. The database file itself is replaced only by CommitSaves,
// once, after the packet's last save. Where the old database allows it, the saves hold their
// people and CommitSaves merges them with the old database in one pass; otherwise every save
// merges into a work file of its own and the next save merges from it.
struct Saves {
  std::string databasePath;  // as configured
  std::string oldCopyPath;   // where the first save makes the old copy of the database
  // The command that would make the old copy, when the run's command-length rule refuses it: a
  // save that would make or read the old copy stops with it. Empty when the rule accepts it.
  std::string refusedCommand;
  std::int64_t newEntries = 0;    // people written as new lines, over the packet
  std::int64_t totalEntries = 0;  // person lines the latest merge wrote
  bool oldCopyMade = false;       // oldCopyPath is the database before the packet

  bool saved = false;           // a save has been made
  std::string databaseFile;     // the file the database replaces: its path with links followed
  std::string permissionsFrom;  // the database before the packet; empty when there was none
  // Decided at the first save: one merge at the commit, or a merge at every save.
  bool oneMerge = false;
  // A merge at every save whatever the old database holds: the reference the one merge is
  // compared with.
  bool mergeAtEverySave = false;
  OpenFile oldDatabase;   // the database before the packet, when there was one
  std::string titleLine;  // the latest save's title line, for the one merge
  HeldPeople held;        // the saves' people, for the one merge
  WorkFile latest;        // the new database; for the merges at every save, the latest one's
  WorkFile spare;         // the merge before it, written again by the next save
  // The writer and the reader of old lines, kept so that their buffers are allocated once.
  WorkFileWriter writer;
  LineReader oldLines;
};

// Saves the table's people: held for the one merge, or merged at once into a new database, which
// is the header lines, then the old file's lines and the people merged in person order, people
// already in the file merged into their line. The first save of a packet makes the old database
// readable as oldCopyPath. Empties the table.
void SaveTable(Saves& saves, Folx& folx);

// After the packet's last save: the one merge, when the saves held their people, so that the new
// database is whole in its work file; the counts of new and total entries are final from then on.
void FinishSaves(Saves& saves);

// After the packet's last save: the new database (finished first when it is not yet), flushed to
// disk, replaces the database. Nothing when no save was made.
void CommitSaves(Saves& saves);
