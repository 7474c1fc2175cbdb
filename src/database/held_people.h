// The people of a packet's saves, held until the one merge at the commit. Each save's people are
// summed into a table in memory that holds every person once, so that a sender met in many saves
// costs the merge once; past a bound the table is sorted into a run in a work file, and past a
// number of runs the runs are merged into one, so memory stays bounded whatever the number of
// senders. Read back, they come as one stream in person order in which the entries
// of one person are merged as the saves would have merged them one after another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/work_file_writer.h"
#include "people/person_record.h"

struct HeldPerson {
  PersonRecord person;  // links unused
  double stamp = 0;     // the date-time stamp of person.dateTime
};

struct HeldPeopleRun {
  WorkFile file;
  std::uint64_t count = 0;
};

struct HeldPeople {
  std::string beside;                                // the work files are made beside this file
  std::string displayPath;                           // named in failure messages
  std::vector<std::unique_ptr<HeldPeopleRun>> runs;  // the oldest first
  // The table: the people newer than every run, each once with its entries merged in the saves'
  // order, and their places found by the hash of name and address (0 free, else the place + 1).
  std::vector<HeldPerson> table;
  std::vector<std::uint32_t> places;
  // The bounds: people in the table before it becomes a run, runs before they become one.
  std::size_t mostInTable = 8192;  // about 0.65 MB
  std::size_t mostRuns = 128;      // at most 128 read buffers of 2.5 KB at the commit
};

// Adds a save's people: sorted, no two of them the same person.
void HoldPeople(HeldPeople& held, std::vector<HeldPerson> people);

// True while the table or a run holds people.
bool HoldsPeople(const HeldPeople& held);

// Removes the table's people and every run.
void DropHeldPeople(HeldPeople& held);

// One source of the stream: the table, sorted, or a run, read from its start.
struct HeldSource {
  const std::vector<HeldPerson>* chunk = nullptr;
  HeldPeopleRun* run = nullptr;
  std::vector<HeldPerson> buffer;  // the part of the run read in
  std::size_t at = 0;              // the next person in the chunk or the buffer
  std::uint64_t taken = 0;         // people of the run read in so far
  bool done = false;               // no person left
};

// The people in person order, each person once with the entries of all sources merged.
struct HeldStream {
  std::vector<HeldSource> sources;  // the oldest first
  // A tournament of the sources, so that the next person costs one comparison per level: at each
  // node the source that lost there, and the one that won them all. Of two entries of one person
  // the older source wins; a source that is done loses to every other. Each place's current person
  // is kept beside (none for a source that is done or a place past the last), so that a comparison
  // reaches the two people at once.
  std::vector<std::size_t> losers;
  std::vector<const HeldPerson*> heads;
  std::size_t winner = 0;
  HeldPerson current;
  bool ended = true;
  const std::string* displayPath = nullptr;
};

// Starts the stream over every run and the table, which it sorts; `current` is the lowest person
// unless it ended.
void StartHeldStream(HeldPeople& held, HeldStream& stream);
void NextHeld(HeldStream& stream);
