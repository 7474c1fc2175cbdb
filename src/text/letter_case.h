// The upper case of every byte, as the comparisons of names with the user's names and the twit
// list make it: A-Z alone, unless a code page is configured, whose letters then change case too.
#pragma once

#include <array>
#include <string>
#include <string_view>

using UpperCaseTable = std::array<char, 256>;

// The table that upper-cases a-z alone.
inline UpperCaseTable AsciiUpperCase() {
  UpperCaseTable table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    const auto c = static_cast<char>(static_cast<unsigned char>(byte));
    table[byte] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  return table;
}

inline char UpperBy(const UpperCaseTable& table, char c) {
  return table[static_cast<unsigned char>(c)];
}

inline std::string UpperCaseBy(const UpperCaseTable& table, std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperBy(table, c);
  return result;
}
