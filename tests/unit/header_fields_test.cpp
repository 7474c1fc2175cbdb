// The facts taken from a message header, and the twit filter that reads the normalised name.
#include "scan/header_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "people/person_record.h"
#include "qwk_writer.h"
#include "scan/twit_filter.h"

namespace {

// The text filled out with blanks to the width, as a fixed field holds it.
std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), ' ');
}

TEST(NormaliseName, Table) {
  struct Case {
    std::string from;
    std::string expected;
  };
  const Case cases[] = {
      {"JOHN", "John"},
      {"  john   q.  public  ", "Public, John Q."},
      {"SMITH JOHN", "John, Smith"},
      {"JOHN Q PUBLIC", "Public, John Q"},
      {"", "ERROR: NO NAME"},
      {"                         ", "ERROR: NO NAME"},
      {"x", "X"},
      {"O'BRIEN MCDONALD", "Mcdonald, O'brien"},
      {"jOHN dOE", "Doe, John"},
      {"1ST PLACE", "Place, 1st"},
      {"\xC4NGSTR\xD6M ERIK", "Erik, \xC4ngstr\xD6m"},  // only A-Z and a-z change case
      {"JOHN\tSMITH", "John\tsmith"},                   // only the blank separates words
      {"JOHN\tSMITH DOE", "Doe, John\tsmith"},
      {"ABCDEFGHIJ KLMNOPQRSTUVWX", "Klmnopqrstuvwx, Abcdefghij"},
      // More than ten words: every word is kept.
      {"A B C D E F G H I J K L M", "M, A B C D E F G H I J K L"},
      {"ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN TWELVE",
       "Twelve, One Two Three Four Five Six Seven Eight Nine Ten Eleven"},
      // One word: trimmed, its first character upper-cased and the rest lower-cased.
      {"MCDONALD", "Mcdonald"},
      {"O'BRIEN", "O'brien"},
      {"jOHN", "John"},
      {"a", "A"},
      {"   ", "ERROR: NO NAME"},
      {"  bOB  ", "Bob"},
      {"1ABC", "1abc"},
      {"\xE9"
       "COLE",
       "\xE9"
       "cole"},
      {"\tTAB", "\ttab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from \"" + c.from + "\"");
    EXPECT_EQ(NormaliseName(c.from), c.expected);
  }
}

TEST(IsAddressedToUser, Table) {
  struct Case {
    std::string to;
    std::vector<std::string> yourNames;
    bool expected;
  };
  const Case cases[] = {
      {"   john public          ", {"JOHN PUBLIC"}, true},
      {"ALL", {"ALL"}, true},
      {"all", {"ALL"}, true},
      {"ALL", {}, false},
      {"SYSOP", {"ALL", "SYSOP"}, true},
      {"JOHN PUBLIC", {"PUBLIC, JOHN"}, false},  // the To name is not normalised
      {"JOHN PUBLI", {"JOHN PUBLIC"}, false},
      {"JOHN PUBLIC", {"JOHN PUBL"}, false},
      {"JOHN  PUBLIC", {"JOHN PUBLIC"}, false},  // inner blanks count
      {"\tJOHN", {"JOHN"}, false},               // only blanks are trimmed
      {"", {"ALL"}, false},
      {"                         ", {""}, true},  // an empty name matches a blank To field
      {"\xE9t\xE9", {"\xE9T\xE9"}, true},
      {"\xC9T\xC9", {"\xE9T\xE9"}, false},
      {std::string(30, 'a'), {std::string(30, 'A')}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("to \"" + c.to + "\"");
    EXPECT_EQ(IsAddressedToUser(c.to, c.yourNames), c.expected);
  }
}

// The 128-byte header block of one message as the packet writer lays it out.
std::string HeaderOf(const qwk::Message& message) {
  return qwk::MessageBlocks(message, 1).substr(0, qwk::kBlockSize);
}

TEST(TakeHeaderFields, BlockCountField) {
  struct Case {
    std::string field;
    std::int64_t expected;
  };
  const Case cases[] = {
      {" 1 2  ", 12}, {"12abc ", 12}, {"-3    ", -3}, {"      ", 0}, {"3", 3},
      {"0", 0},       {"2.5", 2},     {"3.5", 4},     {"abc", 0},    {"999999", 999999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field \"" + c.field + "\"");
    qwk::Message message;
    message.from = "JOHN SMITH";
    message.blockCountField = c.field;
    PersonRecord person;
    EXPECT_EQ(TakeHeaderFields(HeaderOf(message).data(), person, {"ALL"}), c.expected);
  }

  qwk::Message message;
  message.text = std::string(200, 'x');  // two text blocks
  PersonRecord person;
  EXPECT_EQ(TakeHeaderFields(HeaderOf(message).data(), person, {"ALL"}), 3);
}

TEST(TakeHeaderFields, FillsThePerson) {
  struct Case {
    std::string to;
    std::string from;
    std::string date;
    std::string time;
    std::string name;      // as stored, without the filling blanks
    std::string dateTime;  // as stored
    std::int32_t your;
  };
  const Case cases[] = {
      {"ALL", "JOHN Q PUBLIC", "05-17-93", "14:32", "Public, John Q", "05-17-9314:32", 1},
      {"SOMEONE ELSE", "  john   q.  public  ", "01-15-94", "12:30", "Public, John Q.",
       "01-15-9412:30", 0},
      {"  john public", "SMITH JOHN", "12-31-99", "23:59", "John, Smith", "12-31-9923:59", 1},
      {"ALL", "", "01-01-00", "00:00", "ERROR: NO NAME", "01-01-0000:00", 1},
      // A name one character too long for the field keeps its first 25 characters.
      {"ALL", "ABCDEFGHIJ KLMNOPQRSTUVWX", "01-15-94", "12:30", "Klmnopqrstuvwx, Abcdefghi",
       "01-15-9412:30", 1},
      {"ALL", "A B C D E F G H I J K L M", "01-15-94", "12:30", "M, A B C D E F G H I J K ",
       "01-15-9412:30", 1},
      // The date and time are stored as they stand, unchecked.
      {"ALL", "BOB", "13/45/ab", "9x:99", "Bob", "13/45/ab9x:99", 1},
      // NUL, LF, CR and Ctrl-Z in the From, date and time fields become blanks; tabs stay.
      {"ALL", std::string("JOHN\rSMITH", 10), "05-17-93", "14:32", "Smith, John", "05-17-9314:32",
       1},
      {"ALL", std::string("\x1A\0BOB\n", 6), "05-17-93", "14:32", "Bob", "05-17-9314:32", 1},
      {"ALL", std::string("ANN\0LEE", 7), std::string("05\n17\r93", 8),
       std::string("1\x1A:\0"
                   "3",
                   5),
       "Lee, Ann", "05 17 931 : 3", 1},
      {"ALL", "ANN\tLEE", "05-17-93", "14:32", "Ann\tlee", "05-17-9314:32", 1},
  };
  const std::vector<std::string> yourNames = {"ALL", "JOHN PUBLIC"};
  for (const Case& c : cases) {
    SCOPED_TRACE("from \"" + c.from + "\"");
    qwk::Message message;
    message.to = c.to;
    message.from = c.from;
    message.date = c.date;
    message.time = c.time;
    PersonRecord person;
    StoreFixed(person.address, "1:2/3");
    person.msgs = 7;
    person.your = 7;
    person.next = 4;
    person.prev = 5;
    EXPECT_EQ(TakeHeaderFields(HeaderOf(message).data(), person, yourNames), 1);
    EXPECT_EQ(FieldText(person.name), Padded(c.name, kNameWidth));
    EXPECT_EQ(FieldText(person.dateTime), c.dateTime);
    EXPECT_EQ(person.msgs, 1);
    EXPECT_EQ(person.your, c.your);
    EXPECT_EQ(FieldText(person.address), Padded("1:2/3", kAddressWidth));  // not touched
    EXPECT_EQ(person.next, 4);
    EXPECT_EQ(person.prev, 5);
  }
}

TEST(TakeHeaderFields, NoUserNamesMeansNothingIsAddressedToTheUser) {
  qwk::Message message;
  message.from = "JOHN SMITH";
  PersonRecord person;
  TakeHeaderFields(HeaderOf(message).data(), person, {});
  EXPECT_EQ(person.your, 0);
  EXPECT_EQ(person.msgs, 1);
}

TEST(IsTwit, Table) {
  struct Case {
    std::vector<std::string> twitNames;
    std::string from;  // the From field, normalised as the header fields store it
    bool expected;
  };
  const Case cases[] = {
      {{}, "JOHN SMITH", false},
      {{"SMITH, JOHN"}, "JOHN SMITH", true},
      {{"SMITH, JOHN"}, "john smith", true},
      {{"SMITH, JOHN"}, "JOHN Q SMITH", false},
      {{"SMITH, JOHN"}, "SMITH JOHN", false},
      {{"JOHN SMITH"}, "JOHN SMITH", false},  // first name first never matches two words
      {{"SMITH"}, "SMITH", true},
      {{"SMITH"}, "JOHN SMITH", false},
      {{"SMITH*"}, "JOHN SMITH", true},
      {{"SMITH*"}, "ANN SMITHERS", true},
      {{"SMITH*"}, "SMITH JOHN", false},
      {{"SMITH, J*"}, "JOHN SMITH", true},
      {{"SMITH, J*"}, "ANN SMITH", false},
      {{"*"}, "JOHN SMITH", true},
      {{"*"}, "", true},
      {{""}, "JOHN SMITH", false},
      {{""}, "", false},
      {{"ERROR: NO NAME"}, "", true},
      {{"ERROR*"}, "   ", true},
      {{"JONES, BOB", "SMITH, JOHN"}, "JOHN SMITH", true},
      {{"JONES, BOB", "SMITH, JANE"}, "JOHN SMITH", false},
      {{"SMITH,JOHN"}, "JOHN SMITH", false},
      // The compared name is the stored one, cut to 25 characters.
      {{"KLMNOPQRSTUVWX, ABCDEFGHI"}, "ABCDEFGHIJ KLMNOPQRSTUVWX", true},
      {{"KLMNOPQRSTUVWX, ABCDEFGHIJ"}, "ABCDEFGHIJ KLMNOPQRSTUVWX", false},
      {{"\xC4NGSTR\xD6M, ERIK"}, "ERIK \xC4NGSTR\xD6M", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from \"" + c.from + "\", first entry \"" +
                 (c.twitNames.empty() ? std::string() : c.twitNames.front()) + "\"");
    PersonRecord person;
    StoreFixed(person.name, NormaliseName(c.from));
    EXPECT_EQ(IsTwit(person, c.twitNames), c.expected);
  }
}

}  // namespace
