// The merge of a database's old lines with people in person order, which the merge at every save
// and the one merge of a packet's saves both write their new database with.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "database/merge_save.h"
#include "database/person_line.h"
#include "people/date_stamp.h"
#include "people/folx.h"
#include "text/line_reader.h"

// The people a merge writes, in person order: the table along its links, or the people the saves
// of the packet held, as one stream.
struct TablePeople {
  const Folx& folx;
  int slot;
  bool Ended() const { return slot == 0; }
  const PersonRecord& Person() const { return folx.slots[slot]; }
  void Next() { slot = folx.slots[slot].next; }
};

// The old lines: first the lines of the header check that are person lines, then the rest of the
// file.
struct OldLines {
  LineReader* reader = nullptr;
  std::vector<std::string> headerLines;
  std::size_t kept = 0;
};

enum class OldHeader { kCurrent, kOldLayout, kNotADatabase };

// Writes a line of the new database, counted in its total.
void WriteDatabaseLine(Saves& saves, std::string_view line);
// The title line, the empty line and the heading.
void WriteHeader(Saves& saves, const std::string& titleLine);

template <typename People>
void WriteNewPerson(Saves& saves, People& people, std::string& line) {
  const PersonRecord& person = people.Person();
  // A bad date-time never reaches the file, where it would stop every later merge of the person.
  DateStamp(FieldText(person.dateTime), DateOwner{&person, false});
  line.clear();
  AppendPersonLine(person, line);
  WriteDatabaseLine(saves, line);
  ++saves.newEntries;
  people.Next();
}

// Writes the old line with the equal person merged into it: counts added, the newer date-time
// kept.
template <typename People>
void WriteMergedLine(Saves& saves, People& people, std::string_view line, PersonRecord& oldPerson,
                     std::string& output) {
  const PersonRecord& person = people.Person();
  ParsePersonLine(line, oldPerson);
  AddCounts(person, oldPerson);
  const double personStamp = DateStamp(FieldText(person.dateTime), DateOwner{&person, false});
  const double oldStamp = DateStamp(FieldText(oldPerson.dateTime), DateOwner{&oldPerson, true});
  if (personStamp > oldStamp) std::memcpy(oldPerson.dateTime, person.dateTime, kDateTimeWidth);
  output.clear();
  AppendPersonLine(oldPerson, output);
  WriteDatabaseLine(saves, output);
  people.Next();
}

bool NextOldLine(OldLines& old, std::string& line);

// The merge of the old lines and the people, and then the people left.
template <typename People>
void MergeOldLines(Saves& saves, People& people, OldLines& old) {
  std::string line;
  std::string output;
  PersonRecord oldPerson;
  while (NextOldLine(old, line)) {
    if (people.Ended()) {  // no person left: the rest is copied as it is
      WriteDatabaseLine(saves, line);
      continue;
    }
    // The rest of the line is read only for a merge.
    int order = CompareLine(line, people.Person(), oldPerson);
    while (order > 0) {  // the person sorts before the old line: it is written first
      WriteNewPerson(saves, people, output);
      order = !people.Ended() ? CompareLine(line, people.Person(), oldPerson) : -1;
    }
    if (order == 0) {
      WriteMergedLine(saves, people, line, oldPerson, output);
    } else {
      WriteDatabaseLine(saves, line);
    }
  }
  while (!people.Ended()) WriteNewPerson(saves, people, output);
}

// Reads the header lines of the old file, which are not copied (the new file has its own); every
// other line they hold is a person line, merged in its place. `shown` is the line a warning shows.
OldHeader ReadOldHeader(OldLines& old, std::string& shown);

// Starts reading the old file from its start, past its header lines.
void StartOldLines(Saves& saves, const OpenFile& file, const std::string& path, OldLines& old);
