#include "people/person_record.h"

int ComparePeople(const PersonRecord& anchor, const PersonRecord& other) {
  // memcmp compares as unsigned bytes, as the order of people requires.
  int difference = std::memcmp(other.name, anchor.name, kNameWidth);
  if (difference == 0) difference = std::memcmp(other.address, anchor.address, kAddressWidth);
  if (difference < 0) return -1;
  return difference > 0 ? 1 : 0;
}

void CopyPerson(const PersonRecord& source, PersonRecord& target) {
  std::memcpy(target.address, source.address, kAddressWidth);
  std::memcpy(target.name, source.name, kNameWidth);
  std::memcpy(target.dateTime, source.dateTime, kDateTimeWidth);
  target.msgs = source.msgs;
  target.your = source.your;
}
