#include "scan/header_fields.h"

#include <cstdint>
#include <cstring>

#include "text/blanks_and_case.h"
#include "text/text_number.h"

namespace {

constexpr std::string_view kNoName = "ERROR: NO NAME";

// The date and the time stand side by side, as the person's date-time holds them.
static_assert(kTimeField.at == kDateField.at + kDateField.width &&
              kDateField.width + kTimeField.width == kDateTimeWidth);
static_assert(kToField.width == kFromField.width);
constexpr std::size_t kNameFieldWidth = kFromField.width;

// Sixteen bytes copied with NUL, LF, CR and Ctrl-Z made blanks, all in one step.
void CopySanitised(const char* from, char* to) {
  using Bytes = signed char __attribute__((vector_size(16)));
  Bytes bytes;
  std::memcpy(&bytes, from, sizeof bytes);
  const Bytes bad = (bytes == 0) | (bytes == '\n') | (bytes == '\r') | (bytes == 26);
  const Bytes blanks = Bytes{} + ' ';
  bytes = (bytes & ~bad) | (blanks & bad);
  std::memcpy(to, &bytes, sizeof bytes);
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

bool IsAddressedToUser(std::string_view toName, const std::vector<std::string>& yourNames) {
  toName = TrimBlanks(toName);
  // Compared letter by letter with the name's upper case, so nothing is copied.
  for (const std::string& name : yourNames) {
    if (name.size() != toName.size()) continue;
    std::size_t i = 0;
    while (i < name.size() && name[i] == UpperLetter(toName[i])) ++i;
    if (i == name.size()) return true;
  }
  return false;
}

std::int64_t TakeHeaderFields(const char* header, PersonRecord& person,
                              const std::vector<std::string>& yourNames) {
  // The fields lie well inside the header, so sixteen bytes can be read from each; the From field
  // is taken in two overlapping steps.
  static_assert(kDateField.at + 16 <= kBlockSize && kDateTimeWidth <= 16);
  static_assert(kNameFieldWidth <= 32 && kNameFieldWidth >= 16);
  char dateTime[16];
  CopySanitised(header + kDateField.at, dateTime);
  std::memcpy(person.dateTime, dateTime, kDateTimeWidth);
  char from[kNameFieldWidth];
  CopySanitised(header + kFromField.at, from);
  CopySanitised(header + kFromField.at + kNameFieldWidth - 16, from + kNameFieldWidth - 16);
  // Filled with blanks first, so that its first 25 characters are the name's field as StoreFixed
  // would make it, copied in one fixed-size step.
  char name[kNameFieldWidth + 16];
  std::memset(name, ' ', sizeof name);
  NormaliseNameInto(std::string_view(from, kNameFieldWidth), name);
  static_assert(kNameWidth <= sizeof name);
  std::memcpy(person.name, name, kNameWidth);

  person.msgs = 1;
  person.your =
      IsAddressedToUser(std::string_view(header + kToField.at, kToField.width), yourNames) ? 1 : 0;
  return TextToWhole(std::string_view(header + kBlockCountField.at, kBlockCountField.width));
}
