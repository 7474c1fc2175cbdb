// The people of a packet's saves, held until the one merge at the commit. Each save's table is
// kept as a sorted chunk in memory; past a bound the chunks are merged into a sorted run in a work
// file, and past a number of runs the runs are merged into one, so memory stays bounded whatever
// the number of senders. Read back, they come as one stream in person order in which the entries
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
  std::vector<std::vector<HeldPerson>> chunks;       // newer than every run, the oldest first
  std::size_t inChunks = 0;                          // people in the chunks
  // The bounds: people in the chunks before they become a run, runs before they become one.
  std::size_t mostHeld = 8192;  // about 0.65 MB
  std::size_t mostRuns = 128;   // at most 128 read buffers of 2.5 KB at the commit
};

// Adds a save's people: sorted, no two of them the same person.
void HoldPeople(HeldPeople& held, std::vector<HeldPerson> people);

// True while a chunk or a run holds people.
bool HoldsPeople(const HeldPeople& held);

// Removes every chunk and run.
void DropHeldPeople(HeldPeople& held);

// One source of the stream: a chunk or a run, read from its start.
struct HeldSource {
  const std::vector<HeldPerson>* chunk = nullptr;
  HeldPeopleRun* run = nullptr;
  std::vector<HeldPerson> buffer;  // the part of the run read in
  std::size_t at = 0;              // the next person in the chunk or the buffer
  std::uint64_t taken = 0;         // people of the run read in so far
};

// The people in person order, each person once with the entries of all sources merged.
struct HeldStream {
  std::vector<HeldSource> sources;  // the oldest first
  std::vector<std::size_t> heap;    // the sources not ended, the lowest current person on top
  HeldPerson current;
  bool ended = true;
  const std::string* displayPath = nullptr;
};

// Starts the stream over every chunk and run; `current` is the lowest person unless it ended.
void StartHeldStream(HeldPeople& held, HeldStream& stream);
void NextHeld(HeldStream& stream);
