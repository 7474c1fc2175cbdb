// The people table: up to 500 people of the packet, chained in person order by their links.
#pragma once

#include <cstdint>

#include "people/person_record.h"

constexpr int kFolxSlots = 500;

struct Folx {
  PersonRecord slots[kFolxSlots + 1];  // slots 1 to 500; slot number 0 in a link means none
  int peopleCount = 0;
  // The slot numbers of the people in person order, kept beside the links so that finding a
  // person's place is a binary search instead of a walk along the chain.
  std::int16_t order[kFolxSlots] = {};
};

// Puts the placeholders into every slot and empties the table.
void ClearFolx(Folx& folx);

// Merges the person into the equal one (one more message, its `your` added, the newer date-time
// kept) or puts it into the next free slot, linked in at its place in person order. Requires
// peopleCount below 500.
void AddPerson(Folx& folx, const PersonRecord& person);

// The slot of the lowest person; requires peopleCount of at least 1.
int LowestPerson(const Folx& folx);
