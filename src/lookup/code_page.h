// The code page of the names in the directory (the packets' bytes, never converted in the file),
// and its conversion into UTF-8 and into letters compared without regard to case.
#pragma once

#include <string>
#include <string_view>

#include "system/charset.h"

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
