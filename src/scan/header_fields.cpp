#include "scan/header_fields.h"

#include <cstdint>
#include <cstring>

#include "text/blanks_and_case.h"
#include "text/table_hash.h"
#include "text/text_number.h"

namespace {

constexpr std::string_view kNoName = "ERROR: NO NAME";

// The date and the time stand side by side, as the person's date-time holds them.
static_assert(kTimeField.at == kDateField.at + kDateField.width &&
              kDateField.width + kTimeField.width == kDateTimeWidth);
static_assert(kToField.width == kFromField.width);
constexpr std::size_t kNameFieldWidth = kFromField.width;

// A power of two. Every reading thread has a cache of its own, of 20 KB: four times the places
// made no difference measured with 5,000 senders.
constexpr std::size_t kCachePlaces = 256;

// Copies the bytes with NUL, LF, CR and Ctrl-Z made blanks.
void CopySanitised(const char* from, std::size_t size, char* to) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = from[i];
    to[i] = c == '\0' || c == '\n' || c == '\r' || c == 26 ? ' ' : c;
  }
}

// Appends the word capitalised: first character upper-cased, the others lower-cased.
void AppendCapitalised(std::string_view word, char*& out) {
  *out++ = UpperLetter(word.front());
  for (std::size_t i = 1; i < word.size(); ++i) *out++ = LowerLetter(word[i]);
}

// Writes the normalised name into out, which has room for text.size() + 1 characters or the no-name
// text, whichever is longer; returns its length.
std::size_t NormaliseNameInto(std::string_view text, char* out) {
  text = TrimBlanks(text);
  if (text.empty()) {
    kNoName.copy(out, kNoName.size());
    return kNoName.size();
  }
  char* const start = out;
  const std::size_t lastBlank = text.rfind(' ');
  if (lastBlank == std::string_view::npos) {
    AppendCapitalised(text, out);
    return static_cast<std::size_t>(out - start);
  }
  AppendCapitalised(text.substr(lastBlank + 1), out);
  *out++ = ',';
  std::string_view others = text.substr(0, lastBlank);
  while (!others.empty()) {
    const std::size_t blank = others.find(' ');
    const std::string_view word = others.substr(0, blank);
    *out++ = ' ';
    AppendCapitalised(word, out);
    if (blank == std::string_view::npos) break;
    others = TrimBlanks(others.substr(blank + 1));
  }
  return static_cast<std::size_t>(out - start);
}

}  // namespace

std::string NormaliseName(std::string_view text) {
  std::string result(text.size() + kNoName.size() + 1, ' ');
  result.resize(NormaliseNameInto(text, result.data()));
  return result;
}

bool IsAddressedToUser(std::string_view toName, const std::vector<std::string>& yourNames,
                       const UpperCaseTable& upperCase) {
  toName = TrimBlanks(toName);
  // Compared letter by letter with the name's upper case, so nothing is copied.
  for (const std::string& name : yourNames) {
    if (name.size() != toName.size()) continue;
    std::size_t i = 0;
    while (i < name.size() && name[i] == UpperBy(upperCase, toName[i])) ++i;
    if (i == name.size()) return true;
  }
  return false;
}

namespace {

void TakeDateTime(const char* header, PersonRecord& person) {
  CopySanitised(header + kDateField.at, kDateTimeWidth, person.dateTime);
}

// The normalised name of the From field into `name` and whether the To field is one of the user's
// names.
void TakeNameAndTo(const char* header, const std::vector<std::string>& yourNames,
                   const UpperCaseTable& upperCase, char (&name)[kNameWidth], bool& your) {
  char from[kNameFieldWidth];
  CopySanitised(header + kFromField.at, kNameFieldWidth, from);
  // Filled with blanks first, so that its first 25 characters are the name's field as StoreFixed
  // would make it.
  char normalised[kNameFieldWidth + 1];
  std::memset(normalised, ' ', sizeof normalised);
  NormaliseNameInto(std::string_view(from, kNameFieldWidth), normalised);
  static_assert(kNameWidth <= sizeof normalised);
  std::memcpy(name, normalised, kNameWidth);
  your = IsAddressedToUser(std::string_view(header + kToField.at, kToField.width), yourNames,
                           upperCase);
}

// The place of the fields in the cache, from the first eight bytes of the To field and the first
// sixteen of the From field, which tell most senders apart; a place shared is told apart by the
// comparison of the whole fields.
std::size_t CachePlace(const char* fields) {
  const std::uint64_t hash =
      TableHash(fields, fields + kToField.width, fields + kToField.width + 8);
  return static_cast<std::size_t>(hash >> 52) & (kCachePlaces - 1);
}

}  // namespace

std::int64_t BlockCount(const char* header) {
  return TextToWhole(std::string_view(header + kBlockCountField.at, kBlockCountField.width));
}

std::int64_t TakeHeaderFields(const char* header, PersonRecord& person,
                              const std::vector<std::string>& yourNames,
                              const UpperCaseTable& upperCase) {
  TakeDateTime(header, person);
  bool your = false;
  TakeNameAndTo(header, yourNames, upperCase, person.name, your);
  person.msgs = 1;
  person.your = your ? 1 : 0;
  return BlockCount(header);
}

std::int64_t TakeHeaderFields(const char* header, PersonRecord& person,
                              const std::vector<std::string>& yourNames, NameCache& cache,
                              const UpperCaseTable& upperCase) {
  TakeDateTime(header, person);
  if (cache.entries.empty()) cache.entries.resize(kCachePlaces);
  const char* const fields = header + kNameFieldsAt;
  NameCache::Entry& entry = cache.entries[CachePlace(fields)];
  if (!entry.used || std::memcmp(entry.fields, fields, kNameFieldsWidth) != 0) {
    std::memcpy(entry.fields, fields, kNameFieldsWidth);
    TakeNameAndTo(header, yourNames, upperCase, entry.name, entry.your);
    entry.used = true;
  }
  std::memcpy(person.name, entry.name, kNameWidth);
  person.msgs = 1;
  person.your = entry.your ? 1 : 0;
  return BlockCount(header);
}
