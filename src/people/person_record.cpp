#include "people/person_record.h"

namespace {

// The first eight bytes of a field as one number whose order is the order of the bytes.
std::uint64_t Leading(const char* field) {
  std::uint64_t bytes = 0;
  for (int i = 0; i < 8; ++i) bytes = bytes << 8 | static_cast<unsigned char>(field[i]);
  return bytes;
}

}  // namespace

int ComparePeople(const PersonRecord& first, const PersonRecord& second) {
  // Most names differ in their first eight bytes; those are compared in one step.
  const std::uint64_t firstLead = Leading(first.name);
  const std::uint64_t secondLead = Leading(second.name);
  if (firstLead != secondLead) return firstLead < secondLead ? -1 : 1;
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
