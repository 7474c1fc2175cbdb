// The people table: up to 500 people of the packet, chained in person order by their links.
#pragma once

#include <cstdint>

#include "people/person_record.h"

constexpr int kFolxSlots = 500;
constexpr int kIndexPlaces = 1024;  // a power of two, about twice the slots

// What holds between calls, for n = peopleCount (0 to 500):
// - Slot 0 is never used: a link of 0 means "none". Slots 1 to n hold the people in the order
//   they were first added; no two of them are the same person (name and address). Slots n+1 to
//   500 hold the placeholders of ClearFolx (ERRORADDR, ERRORNAME, ERRORDATE, counts 0, links -1).
// - order[0] to order[n-1] are the slots 1 to n, each once, sorted so that ComparePeople of
//   slots[order[i]] and slots[order[i+1]] is -1.
// - The links chain the same order: slots[order[i]].prev is order[i-1] (0 for the first) and
//   .next is order[i+1] (0 for the last). So the lowest person is found from any slot by walking
//   prev, and a save walks next from it.
// - index holds each of the slots 1 to n once, at the first free place from the hash of its name
//   and address on (wrapping round); every other place is 0.
// - stampKnown[s] tells that stamp[s] is the date-time stamp of slots[s].dateTime: set once that
//   date-time has been checked by a merge.

struct Folx {
  PersonRecord slots[kFolxSlots + 1];  // slots 1 to 500; slot number 0 in a link means none
  int peopleCount = 0;
  // The slot numbers of the people in person order, kept beside the links so that finding a
  // person's place is a binary search instead of a walk along the chain.
  std::int16_t order[kFolxSlots] = {};
  // The slot numbers by the hash of name and address, so that a sender already in the table, the
  // common case, is found at once.
  std::int16_t index[kIndexPlaces] = {};
  double stamp[kFolxSlots + 1] = {};
  bool stampKnown[kFolxSlots + 1] = {};
};

// Puts the placeholders into every slot and empties the table.
void ClearFolx(Folx& folx);

// Merges the person into the equal one (one more message, its `your` added, the newer date-time
// kept) or puts it into the next free slot, linked in at its place in person order. Requires
// peopleCount below 500.
void AddPerson(Folx& folx, const PersonRecord& person);

// What AddPerson works out from the person alone, before it looks at the table: where its search
// of the index begins, and the date-time's stamp when the date-time is good. Threads reading the
// messages ahead work it out beside them.
struct PersonKeys {
  unsigned place = 0;
  bool stampGood = false;
  double stamp = 0;
};
PersonKeys KeysOf(const PersonRecord& person);
// AddPerson with the person's keys given; the same table either way.
void AddPerson(Folx& folx, const PersonRecord& person, const PersonKeys& keys);

// The slot of the lowest person; requires peopleCount of at least 1.
int LowestPerson(const Folx& folx);
