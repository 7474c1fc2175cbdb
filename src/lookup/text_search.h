// Whether a text of the directory (a name in its code page, an address) holds the text looked for,
// without regard to letter case: A-Z, and after conversion every letter of the code page. A name
// also matches when each word looked for stands in a word of its own of the name, in any order, so
// "maxim sokolsky" finds "Sokolsky, Maxim".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lookup/code_page.h"

struct TextSearch {
  CodePage* codePage = nullptr;  // of the directory's texts
  std::wstring foldedNeedle;
  std::vector<std::wstring> foldedWords;
  std::string asciiNeedle;  // in lower case; used when the needle is all ASCII
  std::vector<std::string> asciiWords;
  bool needleAscii = false;
  std::wstring folded;  // scratch
  std::string lowered;  // scratch
};

// Starts a search for the needle, a UTF-8 text (the command line's), in texts of the code page.
void StartTextSearch(TextSearch& search, CodePage& codePage, std::string_view needleUtf8);

// True when the text holds the needle. An ASCII needle in an ASCII text is compared by lowering A-Z
// (which is what the conversion gives for such a text); any other text goes through iconv.
bool TextContains(TextSearch& search, std::string_view text);
// The same through iconv always: the reference the fast comparison is tested against.
bool TextContainsByIconv(TextSearch& search, std::string_view text);

// True when the name holds the needle, or when every word of the needle (words part at blanks and
// commas) stands inside a different word of the name. ASCII as TextContains has it, and the
// reference through iconv always.
bool NameMatches(TextSearch& search, std::string_view name);
bool NameMatchesByIconv(TextSearch& search, std::string_view name);
