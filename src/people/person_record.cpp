#include "people/person_record.h"

int ComparePeople(const PersonRecord& first, const PersonRecord& second) {
  // memcmp compares as unsigned bytes, as the order of people requires.
  int difference = std::memcmp(first.name, second.name, kNameWidth);
  if (difference == 0) difference = std::memcmp(first.address, second.address, kAddressWidth);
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
