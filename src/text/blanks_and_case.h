// Trimming and letter case as the program's texts use them: only the blank (32) is trimmed, and
// only the letters a-z and A-Z change case; every other byte stays as it is.
#pragma once

#include <string>
#include <string_view>

inline std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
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
