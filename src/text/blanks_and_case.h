// Trimming and letter case as the program's texts use them: only the blank (32) is trimmed, and
// only the letters a-z and A-Z change case; every other byte stays as it is.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The text without blanks at either end. Fixed-width fields are mostly blanks at their end, so
// those are passed over eight at a time.
inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ULL;
  std::size_t size = text.size();
  while (size >= 8) {
    std::uint64_t eight;
    std::memcpy(&eight, text.data() + size - 8, sizeof eight);
    if (eight != kEightBlanks) break;
    size -= 8;
  }
  while (size > 0 && text[size - 1] == ' ') --size;
  return text.substr(0, size);
}

inline char UpperLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline char LowerLetter(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

inline std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperLetter(c);
  return result;
}
