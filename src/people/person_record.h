// One person: the address a sender wrote from, the normalised name, the newest date-time seen and
// the message counts; the order of people is the order of the table and of the database file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

constexpr std::size_t kAddressWidth = 16;
constexpr std::size_t kNameWidth = 25;
constexpr std::size_t kDateTimeWidth = 13;

struct PersonRecord {
  char address[kAddressWidth] = {};
  char name[kNameWidth] = {};
  char dateTime[kDateTimeWidth] = {};  // MM-DD-YYHH:MM
  std::int32_t msgs = 0;
  std::int32_t your = 0;
  std::int16_t next = 0;  // slot of the next-higher person in the table; 0 for none
  std::int16_t prev = 0;  // slot of the next-lower person in the table; 0 for none
};

// Stores the text into a fixed-width field: cut to the width, or filled out with blanks.
template <std::size_t Width>
void StoreFixed(char (&field)[Width], std::string_view text) {
  const std::size_t kept = text.size() < Width ? text.size() : Width;
  // An empty view may have no data at all, and memcpy must not be given a null pointer.
  if (kept != 0) std::memcpy(field, text.data(), kept);
  std::memset(field + kept, ' ', Width - kept);
}

// The whole field, trailing blanks included.
template <std::size_t Width>
std::string_view FieldText(const char (&field)[Width]) {
  return std::string_view(field, Width);
}

// Where `first` sorts relative to `second`: -1 before it, +1 after it, 0 for the same name and
// address. Names, then addresses, are compared byte by byte as unsigned values. Defined here, so
// that the sorts and merges that call it at every step of their loops compile it into them.
inline int ComparePeople(const PersonRecord& first, const PersonRecord& second) {
  // Name, then address, eight bytes at a time: the order of their bytes as unsigned values.
  static_assert(kNameWidth == 3 * 8 + 1 && kAddressWidth == 2 * 8);
  const auto word = [](const char* p) {
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
  };
  for (std::size_t at = 0; at < 24; at += 8) {
    const std::uint64_t a = word(first.name + at);
    const std::uint64_t b = word(second.name + at);
    if (a != b) return a < b ? -1 : 1;
  }
  const auto lastA = static_cast<unsigned char>(first.name[24]);
  const auto lastB = static_cast<unsigned char>(second.name[24]);
  if (lastA != lastB) return lastA < lastB ? -1 : 1;
  for (std::size_t at = 0; at < kAddressWidth; at += 8) {
    const std::uint64_t a = word(first.address + at);
    const std::uint64_t b = word(second.address + at);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// Copies address, name, date-time and both counts; the target's links stay as they are.
void CopyPerson(const PersonRecord& source, PersonRecord& target);

// Adds the source's counts to the target's: 32-bit sums that wrap rather than overflow.
void AddCounts(const PersonRecord& source, PersonRecord& target);
