#include "people/person_record.h"

#include <cstdint>

namespace {

// Eight bytes from p as one number whose order is the order of the bytes, compared as unsigned.
std::uint64_t Word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

}  // namespace

int ComparePeople(const PersonRecord& first, const PersonRecord& second) {
  // Name, then address, eight bytes at a time: the order of their bytes as unsigned values.
  static_assert(kNameWidth == 3 * 8 + 1 && kAddressWidth == 2 * 8);
  for (std::size_t at = 0; at < 24; at += 8) {
    const std::uint64_t a = Word(first.name + at);
    const std::uint64_t b = Word(second.name + at);
    if (a != b) return a < b ? -1 : 1;
  }
  const auto lastA = static_cast<unsigned char>(first.name[24]);
  const auto lastB = static_cast<unsigned char>(second.name[24]);
  if (lastA != lastB) return lastA < lastB ? -1 : 1;
  for (std::size_t at = 0; at < kAddressWidth; at += 8) {
    const std::uint64_t a = Word(first.address + at);
    const std::uint64_t b = Word(second.address + at);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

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
