// TakeHeaderFields reads the usual block count directly and, with the scan's cache of names, takes
// a sender met again from the cache; a plain byte-by-byte reading of the same fields is kept here
// as the reference for both.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "people/person_record.h"
#include "scan/header_fields.h"
#include "scan/message_header.h"
#include "text/text_number.h"

namespace {

// Compares TakeHeaderFields with a slow, simple reading of the same bytes over 50000 random header
// blocks. Each round builds one header, gives it to both readers with the same list of user names,
// and requires the same date and time, name, addressee flag and block count. The reference goes
// through TextToWhole for the count, so that part checks the direct reading against the general
// one.
struct ReferenceFields {
  std::string dateTime;
  std::string name;  // as the field holds it: cut to 25 characters or filled out with blanks
  bool your = false;
  std::int64_t blockCount = 0;
};

// These four bytes become blanks before the words are split, so "JOHN\rSMITH" is two words.
char Cleaned(char c) {
  return (c == '\0' || c == '\n' || c == '\r' || c == 26) ? ' ' : c;
}

// Only ASCII letters change, so \xC4 and \xE9 stay as they are. The first character counts even
// when it is no letter: "'Ab" gives "'ab".
std::string Capitalised(std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (i == 0) {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    } else {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
  }
  return out;
}

ReferenceFields ReadByteByByte(const std::string& header, const std::vector<std::string>& yours) {
  ReferenceFields fields;
  // One run over both widths, which relies on the time field following the date field directly.
  for (std::size_t i = 0; i < kDateField.width + kTimeField.width; ++i) {
    fields.dateTime += Cleaned(header[kDateField.at + i]);
  }
  // The words of the From field, split at blanks; the last one first, then a comma and the rest.
  std::vector<std::string> words;
  std::string word;
  // Goes one step past the field and supplies a blank there, so a word that reaches the last byte
  // is still stored.
  for (std::size_t i = 0; i <= kFromField.width; ++i) {
    const char c = i < kFromField.width ? Cleaned(header[kFromField.at + i]) : ' ';
    if (c != ' ') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (words.empty()) {
    fields.name = "ERROR: NO NAME";
  } else {
    fields.name = Capitalised(words.back());
    if (words.size() > 1) fields.name += ',';
    for (std::size_t i = 0; i + 1 < words.size(); ++i) fields.name += " " + Capitalised(words[i]);
  }
  // The added comma can make the name longer than its field: words of 10 and 14 letters fill 25
  // bytes but give 26 characters, and the last is cut.
  fields.name.resize(kNameWidth, ' ');
  std::string to = header.substr(kToField.at, kToField.width);
  while (!to.empty() && to.front() == ' ') to.erase(0, 1);
  while (!to.empty() && to.back() == ' ') to.pop_back();
  // The names in yours are compared as they stand, so they must already be in upper case.
  for (char& c : to) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  for (const std::string& name : yours) fields.your = fields.your || name == to;
  fields.blockCount =
      TextToWhole(std::string_view(header).substr(kBlockCountField.at, kBlockCountField.width));
  return fields;
}

TEST(TakeHeaderFields, AgreesWithAByteByByteReading) {
  constexpr char kLetters[] = "AbZz '.-\xC4\xE9  \0\n\r\x1a";
  const std::string kNameLetters(kLetters, sizeof kLetters - 1);
  const std::vector<std::string> kTo = {"ALL", "all",     "  Sysop",           "SYSOP  X",
                                        "",    "ALL ALL", std::string(25, 'A')};
  const std::vector<std::string> kCounts = {"10",    "10    ", "  10  ", "1 2", "&H1F",
                                            "12abc", "999999", "0",      "-3",  "",
                                            "1e2",   "007",    "4.5"};
  const std::vector<std::string> yours = {"ALL", "SYSOP"};
  std::mt19937 random(1994);
  // From fields drawn from a few, so that the cache of names meets them again, often at a place
  // another one took since.
  std::vector<std::string> froms(6000, std::string(kFromField.width, ' '));
  for (std::string& from : froms) {
    for (char& c : from) c = kNameLetters[random() % kNameLetters.size()];
  }
  NameCache cache;
  for (int round = 0; round < 50000; ++round) {
    std::string header(kBlockSize, ' ');
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      header[i] = static_cast<char>(random() % 256);
    }
    header.replace(kFromField.at, kFromField.width, froms[random() % froms.size()]);
    const std::string to = kTo[random() % kTo.size()];
    header.replace(kToField.at, kToField.width, (to + std::string(25, ' ')).substr(0, 25));
    const std::string count = kCounts[random() % kCounts.size()];
    header.replace(kBlockCountField.at, kBlockCountField.width,
                   (count + std::string(6, ' ')).substr(0, 6));

    PersonRecord person;
    const std::int64_t blockCount = TakeHeaderFields(header.data(), person, yours);
    const ReferenceFields expected = ReadByteByByte(header, yours);
    ASSERT_EQ(FieldText(person.dateTime), expected.dateTime);
    ASSERT_EQ(FieldText(person.name), expected.name)
        << "From field \"" << header.substr(kFromField.at, 25) << "\"";
    ASSERT_EQ(person.your != 0, expected.your) << "To field \"" << to << "\"";
    ASSERT_EQ(blockCount, expected.blockCount) << "block count field \"" << count << "\"";
    ASSERT_EQ(person.msgs, 1);
    PersonRecord cached;
    ASSERT_EQ(TakeHeaderFields(header.data(), cached, yours, cache), blockCount);
    ASSERT_EQ(FieldText(cached.dateTime), expected.dateTime);
    ASSERT_EQ(FieldText(cached.name), expected.name);
    ASSERT_EQ(cached.your, person.your);
    ASSERT_EQ(cached.msgs, 1);
  }
}

}  // namespace
