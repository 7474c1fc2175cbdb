#include "lookup/text_search.h"

#include "text/blanks_and_case.h"

void StartTextSearch(TextSearch& search, CodePage& codePage, std::string_view needleUtf8) {
  search.codePage = &codePage;
  CodePage utf8;
  OpenCodePage(utf8, "UTF-8");
  FoldedText(utf8, needleUtf8, search.foldedNeedle);
  search.needleAscii = IsAscii(needleUtf8);
  search.asciiNeedle.assign(needleUtf8);
  for (char& c : search.asciiNeedle) c = LowerLetter(c);
}

bool TextContains(TextSearch& search, std::string_view text) {
  if (!search.needleAscii || !IsAscii(text)) return TextContainsByIconv(search, text);
  search.lowered.assign(text);
  for (char& c : search.lowered) c = LowerLetter(c);
  return search.lowered.find(search.asciiNeedle) != std::string::npos;
}

bool TextContainsByIconv(TextSearch& search, std::string_view text) {
  FoldedText(*search.codePage, text, search.folded);
  return search.folded.find(search.foldedNeedle) != std::wstring::npos;
}
