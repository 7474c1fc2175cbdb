// Character sets: the code page of the packets' names converted by the C library's iconv, and the
// letter case of any character set's letters.
#pragma once

#include <string>
#include <string_view>

// One open conversion from one character set to another, closed when it goes out of scope.
struct CharsetConverter {
  void* handle = nullptr;   // the iconv_t
  std::string replacement;  // U+FFFD (or "?") in the target set
  CharsetConverter() = default;
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;
  ~CharsetConverter();
};

// Opens the conversion between the two sets as iconv names them ("CP866", "UTF-8", "WCHAR_T");
// false when iconv knows either of them not.
bool OpenConverter(CharsetConverter& converter, const char* from, const char* to);

// Appends the text converted. A byte that does not belong to the set it is read in is passed over
// and U+FFFD (or, where the target has none, "?") stands in its place, so a damaged text still
// converts.
void ConvertText(CharsetConverter& converter, std::string_view text, std::string& out);

// Appends the text converted and returns true when every character of it converts; returns false,
// `out` as it was, at a byte the source set does not have or a character the target set lacks.
bool ConvertWhole(CharsetConverter& converter, std::string_view text, std::string& out);

// The text's letters in upper case, by the Unicode case tables of the C library.
void UpperCaseWide(std::wstring& text);

// The text's letters in lower case, by the Unicode case tables of the C library (A-Z and every
// letter of the code pages: Cyrillic, Greek, accented Latin).
void LowerCaseWide(std::wstring& text);
