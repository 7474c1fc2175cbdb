#include "lookup/text_search.h"

#include "text/blanks_and_case.h"

namespace {

template <typename Char>
bool IsWordBreak(Char c) {
  return c == static_cast<Char>(' ') || c == static_cast<Char>(',');
}

template <typename Char>
std::vector<std::basic_string_view<Char>> WordsOf(std::basic_string_view<Char> text) {
  std::vector<std::basic_string_view<Char>> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsWordBreak(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsWordBreak(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Finds a word of the name for the needle's word `w`, moving the word given to another needle word
// elsewhere when that one can go there (the augmenting path of a bipartite matching), so the answer
// does not hang on the order the words are tried in.
template <typename Char>
bool Assign(std::size_t w, const std::vector<std::basic_string<Char>>& needleWords,
            const std::vector<std::basic_string_view<Char>>& nameWords,
            std::vector<std::size_t>& holder, std::vector<bool>& tried) {
  for (std::size_t n = 0; n < nameWords.size(); ++n) {
    if (tried[n] || nameWords[n].find(needleWords[w]) == std::basic_string_view<Char>::npos) {
      continue;
    }
    tried[n] = true;
    if (holder[n] == needleWords.size() ||
        Assign(holder[n], needleWords, nameWords, holder, tried)) {
      holder[n] = w;
      return true;
    }
  }
  return false;
}

template <typename Char>
bool WordsMatch(std::basic_string_view<Char> name,
                const std::vector<std::basic_string<Char>>& needleWords) {
  if (needleWords.empty()) return false;
  // Most names lack one of the words altogether: they are passed over before being split.
  for (const auto& word : needleWords) {
    if (name.find(word) == std::basic_string_view<Char>::npos) return false;
  }
  const std::vector<std::basic_string_view<Char>> nameWords = WordsOf(name);
  if (needleWords.size() > nameWords.size()) return false;
  std::vector<std::size_t> holder(nameWords.size(), needleWords.size());
  for (std::size_t w = 0; w < needleWords.size(); ++w) {
    std::vector<bool> tried(nameWords.size(), false);
    if (!Assign(w, needleWords, nameWords, holder, tried)) return false;
  }
  return true;
}

template <typename Char>
std::vector<std::basic_string<Char>> OwnWords(const std::basic_string<Char>& text) {
  std::vector<std::basic_string<Char>> words;
  for (const auto word : WordsOf(std::basic_string_view<Char>(text))) words.emplace_back(word);
  return words;
}

}  // namespace

void StartTextSearch(TextSearch& search, CodePage& codePage, std::string_view needleUtf8) {
  search.codePage = &codePage;
  CodePage utf8;
  OpenCodePage(utf8, "UTF-8");
  FoldedText(utf8, needleUtf8, search.foldedNeedle);
  search.needleAscii = IsAscii(needleUtf8);
  search.asciiNeedle.assign(needleUtf8);
  for (char& c : search.asciiNeedle) c = LowerLetter(c);
  search.foldedWords = OwnWords(search.foldedNeedle);
  search.asciiWords = OwnWords(search.asciiNeedle);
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

bool NameMatches(TextSearch& search, std::string_view name) {
  if (!search.needleAscii || !IsAscii(name)) return NameMatchesByIconv(search, name);
  search.lowered.assign(name);
  for (char& c : search.lowered) c = LowerLetter(c);
  return search.lowered.find(search.asciiNeedle) != std::string::npos ||
         WordsMatch(std::string_view(search.lowered), search.asciiWords);
}

bool NameMatchesByIconv(TextSearch& search, std::string_view name) {
  FoldedText(*search.codePage, name, search.folded);
  return search.folded.find(search.foldedNeedle) != std::wstring::npos ||
         WordsMatch(std::wstring_view(search.folded), search.foldedWords);
}
