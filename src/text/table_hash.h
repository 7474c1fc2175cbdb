// The hash of the program's small tables in memory (the people table's index, the scan's cache of
// header fields): three eight-byte words of a key, each multiplied by its own odd constant and the
// products combined, which spreads keys that differ in any byte over the high bits. A table takes
// as many high bits as it has places; keys that share a place are told apart by comparing them.
#pragma once

#include <cstdint>
#include <cstring>

inline std::uint64_t TableHash(const char* first, const char* second, const char* third) {
  std::uint64_t words[3];
  std::memcpy(&words[0], first, 8);
  std::memcpy(&words[1], second, 8);
  std::memcpy(&words[2], third, 8);
  return words[0] * 0x9E3779B97F4A7C15ULL ^ words[1] * 0xFF51AFD7ED558CCDULL ^
         words[2] * 0xC4CEB9FE1A85EC53ULL;
}
