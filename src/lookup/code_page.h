// The code page of the names in the directory (the packets' bytes, never converted in the file),
// and its conversion into UTF-8 and into letters compared without regard to case.
#pragma once

#include <string>
#include <string_view>

#include "system/charset.h"
#include "text/letter_case.h"

// The name iconv knows a CODEPAGE value by ("LATIN-1" is "ISO-8859-1"); nullptr for a value that is
// not one of CP437, CP866, CP850, LATIN-1 and UTF-8.
const char* IconvCodePageName(std::string_view codePage);

struct CodePage {
  CharsetConverter toUtf8;
  CharsetConverter toWide;
};

// Opens the conversions of a code page that IconvCodePageName knows; a C library without them
// stops the run.
void OpenCodePage(CodePage& codePage, std::string_view name);

// Appends the text in UTF-8. Every code page keeps the bytes below 128 as they are, so a text of
// those alone is copied; any other goes through iconv.
void AppendUtf8(CodePage& codePage, std::string_view text, std::string& out);
// The same through iconv always: the reference the copying is compared with.
void AppendUtf8ByIconv(CodePage& codePage, std::string_view text, std::string& out);

// The text's characters with every letter in lower case, for comparing without regard to case.
void FoldedText(CodePage& codePage, std::string_view text, std::wstring& folded);

// True when every byte of the text is below 128.
bool IsAscii(std::string_view text);

// True for a code page of one byte a character: every one IconvCodePageName knows but UTF-8.
bool IsEightBitCodePage(std::string_view name);

// The table that upper-cases the letters of an 8-bit code page: a-z, and every byte above 127 that
// is a letter whose upper case the code page holds (Cyrillic, accented Latin, Greek).
UpperCaseTable CodePageUpperCase(std::string_view name);

// A text of the configuration file in an 8-bit code page: converted into `out`, or why not (not
// valid UTF-8, so already the code page's bytes; or a character the code page lacks).
enum class Utf8Reading { kConverted, kNotUtf8, kNotInCodePage };
Utf8Reading ConvertUtf8IntoCodePage(std::string_view name, std::string_view text, std::string& out);
