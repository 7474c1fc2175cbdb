#include "people/folx.h"

#include <cstring>

#include "people/date_stamp.h"
#include "text/table_hash.h"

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
  std::memset(folx.index, 0, sizeof folx.index);
  std::memset(folx.stampKnown, 0, sizeof folx.stampKnown);
}

namespace {

// The place in the index where the search for the person begins: from the first sixteen bytes of
// the name and the first eight of the address, multiplied side by side, which tell most people
// apart; people who share a place are told apart by the comparison of name and address.
unsigned HomePlace(const PersonRecord& person) {
  const std::uint64_t hash = TableHash(person.name, person.name + 8, person.address);
  return static_cast<unsigned>(hash >> 40) & (kIndexPlaces - 1);
}

bool SamePerson(const PersonRecord& a, const PersonRecord& b) {
  return std::memcmp(a.name, b.name, kNameWidth) == 0 &&
         std::memcmp(a.address, b.address, kAddressWidth) == 0;
}

void MergeInto(Folx& folx, int slot, const PersonRecord& person, const PersonKeys& keys) {
  PersonRecord& stored = folx.slots[slot];
  stored.msgs += 1;  // each addition stands for one message
  stored.your += person.your;
  // The new date-time is checked first, then the stored one, which needs checking only once. A bad
  // one stops the run here, with its message.
  const double newStamp = keys.stampGood
                              ? keys.stamp
                              : DateStamp(FieldText(person.dateTime), DateOwner{&person, false});
  if (!folx.stampKnown[slot]) {
    folx.stamp[slot] = DateStamp(FieldText(stored.dateTime), DateOwner{&stored, false});
    folx.stampKnown[slot] = true;
  }
  if (newStamp > folx.stamp[slot]) {
    std::memcpy(stored.dateTime, person.dateTime, kDateTimeWidth);
    folx.stamp[slot] = newStamp;
  }
}

}  // namespace

PersonKeys KeysOf(const PersonRecord& person) {
  PersonKeys keys;
  keys.place = HomePlace(person);
  keys.stampGood = TryDateStamp(FieldText(person.dateTime), keys.stamp);
  return keys;
}

void AddPerson(Folx& folx, const PersonRecord& person) {
  AddPerson(folx, person, KeysOf(person));
}

void AddPerson(Folx& folx, const PersonRecord& person, const PersonKeys& keys) {
  unsigned place = keys.place;
  for (; folx.index[place] != 0; place = (place + 1) & (kIndexPlaces - 1)) {
    if (SamePerson(folx.slots[folx.index[place]], person)) {
      MergeInto(folx, folx.index[place], person, keys);
      return;
    }
  }

  // A new person: its place is the first in person order whose person does not sort before it.
  // Since the chain is sorted, that place is where the walk along the links from slot 1 ends too:
  // at the gap between the same two neighbours.
  // Which half goes on is chosen without a branch: it is as often one as the other.
  int low = 0;
  for (int count = folx.peopleCount; count > 0;) {
    const int half = count / 2;
    const bool before = ComparePeople(folx.slots[folx.order[low + half]], person) < 0;
    low = before ? low + half + 1 : low;
    count = before ? count - half - 1 : half;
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
  folx.index[place] = slot;
}

int LowestPerson(const Folx& folx) {
  int slot = 1;
  while (folx.slots[slot].prev != 0) slot = folx.slots[slot].prev;
  return slot;
}
