#include "people/person_record.h"

#include <cstdint>

void AddCounts(const PersonRecord& source, PersonRecord& target) {
  target.msgs = static_cast<std::int32_t>(static_cast<std::uint32_t>(target.msgs) +
                                          static_cast<std::uint32_t>(source.msgs));
  target.your = static_cast<std::int32_t>(static_cast<std::uint32_t>(target.your) +
                                          static_cast<std::uint32_t>(source.your));
}

void CopyPerson(const PersonRecord& source, PersonRecord& target) {
  std::memcpy(target.address, source.address, kAddressWidth);
  std::memcpy(target.name, source.name, kNameWidth);
  std::memcpy(target.dateTime, source.dateTime, kDateTimeWidth);
  target.msgs = source.msgs;
  target.your = source.your;
}
