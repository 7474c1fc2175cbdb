#include "people/folx.h"

#include <cstring>

#include "people/date_stamp.h"

void ClearFolx(Folx& folx) {
  for (int slot = 1; slot <= kFolxSlots; ++slot) {
    PersonRecord& record = folx.slots[slot];
    StoreFixed(record.address, "ERRORADDR");
    StoreFixed(record.name, "ERRORNAME");
    StoreFixed(record.dateTime, "ERRORDATE");
    record.msgs = 0;
    record.your = 0;
    record.next = -1;
    record.prev = -1;
  }
  folx.peopleCount = 0;
}

namespace {

void MergeInto(PersonRecord& stored, const PersonRecord& person) {
  stored.msgs += 1;  // each addition stands for one message
  stored.your += person.your;
  const double newStamp = DateStamp(FieldText(person.dateTime), DateOwner{&person, false});
  const double storedStamp = DateStamp(FieldText(stored.dateTime), DateOwner{&stored, false});
  if (newStamp > storedStamp) std::memcpy(stored.dateTime, person.dateTime, kDateTimeWidth);
}

}  // namespace

void AddPerson(Folx& folx, const PersonRecord& person) {
  // The first place in person order whose person does not sort before the new one. Since the chain
  // is sorted and holds no two equal people, that place is where the walk along the links from
  // slot 1 ends too: at the equal person, or at the gap between the same two neighbours.
  int low = 0;
  int high = folx.peopleCount;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (ComparePeople(folx.slots[folx.order[middle]], person) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < folx.peopleCount) {
    PersonRecord& candidate = folx.slots[folx.order[low]];
    if (ComparePeople(candidate, person) == 0) {
      MergeInto(candidate, person);
      return;
    }
  }

  const auto slot = static_cast<std::int16_t>(++folx.peopleCount);
  PersonRecord& record = folx.slots[slot];
  CopyPerson(person, record);
  const std::int16_t lower = low > 0 ? folx.order[low - 1] : 0;
  const std::int16_t higher = low < folx.peopleCount - 1 ? folx.order[low] : 0;
  record.prev = lower;
  record.next = higher;
  if (lower != 0) folx.slots[lower].next = slot;
  if (higher != 0) folx.slots[higher].prev = slot;
  std::memmove(folx.order + low + 1, folx.order + low,
               sizeof folx.order[0] * static_cast<std::size_t>(folx.peopleCount - 1 - low));
  folx.order[low] = slot;
}

int LowestPerson(const Folx& folx) {
  int slot = 1;
  while (folx.slots[slot].prev != 0) slot = folx.slots[slot].prev;
  return slot;
}
