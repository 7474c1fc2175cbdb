// The database file's lines: one 69-column line per person, the title line and the heading.
#include "database/person_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "people/person_record.h"

namespace {

// Fills the text with blanks to exactly `width` characters, the form the checks below compare with
// FieldText. The text must not be longer than the width: the subtraction is unsigned, so a longer
// text would wrap to a huge blank count and make the string constructor throw.
std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), ' ');
}

// Builds a record from plain values. `dateTime` is the date and the time run together with no
// blank between them: "03-14-9521:07" is 8 date characters, then 5 time characters. `next` and
// `prev` are not set here; a test that cares about them sets them itself.
PersonRecord Person(const std::string& address, const std::string& name,
                    const std::string& dateTime, std::int32_t msgs, std::int32_t your) {
  PersonRecord person;
  StoreFixed(person.address, address);
  StoreFixed(person.name, name);
  StoreFixed(person.dateTime, dateTime);
  person.msgs = msgs;
  person.your = your;
  return person;
}

// Counting from 0, the expected lines hold the address at 0-15, the marker at 16, the name at
// 18-42, the date at 43-50, the time at 52-56, MSGS at 57-62 and YOUR at 63-68. Neighbouring
// columns can touch: a 25-character name runs straight into the date, and a six-character count
// into the time.
TEST(FormatPersonLine, Table) {
  struct Case {
    PersonRecord person;
    std::string line;
  };
  // A six-character column holds 999999 at most but only -99999 at least, since the minus sign
  // takes a place. Counts beyond either end are written as that end, so 1000000 gives 999999 and
  // -100000 gives -99999.
  const Case cases[] = {
      {Person("1:234/567.8", "Smith, John Q", "03-14-9521:07", 12, 3),
       "1:234/567.8     * Smith, John Q            03-14-95 21:07    12     3"},
      // YOUR 0: no marker and a blank column.
      {Person("1:2/3", "Doe, Jane", "01-15-9412:30", 1, 0),
       "1:2/3             Doe, Jane                01-15-94 12:30     1      "},
      // MSGS 0 is written as a number.
      {Person("2:345/6", "Lee, Ann", "12-31-9923:59", 0, 1),
       "2:345/6         * Lee, Ann                 12-31-99 23:59     0     1"},
      // A negative YOUR sets the marker too.
      {Person("1:2/3", "Edited, Line", "01-01-0000:00", 5, -2),
       "1:2/3           * Edited, Line             01-01-00 00:00     5    -2"},
      // Counts too wide for their column.
      {Person("1:2/3", "Busy, Bee", "01-15-9412:30", 1234567, -123456),
       "1:2/3           * Busy, Bee                01-15-94 12:30999999-99999"},
      {Person("1:2/3", "Busy, Bee", "01-15-9412:30", 999999, -99999),
       "1:2/3           * Busy, Bee                01-15-94 12:30999999-99999"},
      {Person("1:2/3", "Busy, Bee", "01-15-9412:30", 1000000, 1000000),
       "1:2/3           * Busy, Bee                01-15-94 12:30999999999999"},
      {Person("1:2/3", "Busy, Bee", "01-15-9412:30", -100000, 0),
       "1:2/3             Busy, Bee                01-15-94 12:30-99999      "},
      {Person("12345:12345/1234", "Klmnopqrstuvwx, Abcdefghi", "05-17-9314:32", 2147483647,
              -2147483647 - 1),
       "12345:12345/1234* Klmnopqrstuvwx, Abcdefghi05-17-93 14:32999999-99999"},
      // The date-time is written as the record holds it, unchecked.
      {Person("1:2/3", "Van Der Berg, Jan", "ERRORDATE", 1, 0),
       "1:2/3             Van Der Berg, Jan        ERRORDAT E         1      "},
      {Person("1:2/3", "\xC4ngstr\xF6m, Erik", "01-15-9412:30", 1, 0),
       "1:2/3             \xC4ngstr\xF6m, Erik           01-15-94 12:30     1      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Checks the table itself: an expected line typed with a blank too many or too few stops the
    // test here, before it can look like a formatting error.
    ASSERT_EQ(c.line.size(), 69u);
    EXPECT_EQ(FormatPersonLine(c.person), c.line);
    // Text already in the string must survive, because AppendPersonLine adds to its end and does
    // not replace it.
    std::string appended = "before";
    AppendPersonLine(c.person, appended);
    EXPECT_EQ(appended, "before" + c.line);
  }
}

// Fields are cut by position alone, so a line may end anywhere: columns it does not reach read as
// blanks, and as 0 for the counts.
TEST(ParsePersonLine, Table) {
  struct Case {
    const char* label;
    std::string line;
    std::string address;
    std::string name;
    // Compared as it stands, with all 13 characters, unlike the address and name, which the loop
    // pads. Blanks show which part was missing: a line cut after 54 characters keeps "03-14-95"
    // and "21", giving "03-14-9521" and three blanks.
    std::string dateTime;
    std::int32_t msgs;
    std::int32_t your;
  };
  // The short cases cut this line with substr, so each length is also the first column missing: 47
  // leaves four characters of the date, and 57 ends just before MSGS.
  const std::string example =
      "1:234/567.8     * Smith, John Q            03-14-95 21:07    12     3";
  // Fractions in counts round half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. In the
  // title line case the date takes " 03-14-1", the next character "9" falls in the skipped column,
  // and the time takes "95", hence " 03-14-195" and three blanks.
  const Case cases[] = {
      {"whole line", example, "1:234/567.8", "Smith, John Q", "03-14-9521:07", 12, 3},
      {"empty line", "", "", "", "             ", 0, 0},
      {"60 characters", example.substr(0, 57) + "123", "1:234/567.8", "Smith, John Q",
       "03-14-9521:07", 123, 0},
      {"ends inside the time", example.substr(0, 54), "1:234/567.8", "Smith, John Q",
       "03-14-9521   ", 0, 0},
      {"ends inside the date", example.substr(0, 47), "1:234/567.8", "Smith, John Q",
       "03-1         ", 0, 0},
      {"ends inside the name", example.substr(0, 24), "1:234/567.8", "Smith,", "             ", 0,
       0},
      {"address only", "1:2/3", "1:2/3", "", "             ", 0, 0},
      {"counts with fractions",
       "1:2/3             Doe, Jane                01-15-94 12:30   2.5   3.5", "1:2/3",
       "Doe, Jane", "01-15-9412:30", 2, 4},
      {"more fractions", "1:2/3             Doe, Jane                01-15-94 12:30   7.6  -2.5",
       "1:2/3", "Doe, Jane", "01-15-9412:30", 8, -2},
      {"negative counts", "1:2/3           * Doe, Jane                01-15-94 12:30   -12    -2",
       "1:2/3", "Doe, Jane", "01-15-9412:30", -12, -2},
      {"wide counts read back",
       "1:2/3           * Busy, Bee                01-15-94 12:30999999-99999", "1:2/3",
       "Busy, Bee", "01-15-9412:30", 999999, -99999},
      {"count text with letters",
       "1:2/3             Doe, Jane                01-15-94 12:30  12ab  x7  ", "1:2/3",
       "Doe, Jane", "01-15-9412:30", 12, 0},
      {"tab in a count", "1:2/3             Doe, Jane                01-15-94 12:30  \t 12      ",
       "1:2/3", "Doe, Jane", "01-15-9412:30", 12, 0},
      {"the marker is not read",
       "1:2/3           * Doe, Jane                01-15-94 12:30     4      ", "1:2/3",
       "Doe, Jane", "01-15-9412:30", 4, 0},
      {"blanks inside and around",
       "  1:2 /3        *   Van Der Berg, Jan      01-15-94 12:30     1      ", "1:2 /3",
       "Van Der Berg, Jan", "01-15-9412:30", 1, 0},
      {"longer than 69",
       "1:2/3             Doe, Jane                01-15-94 12:30     1     2 and more", "1:2/3",
       "Doe, Jane", "01-15-9412:30", 1, 2},
      {"column 52 is dropped", "1:2/3             Doe, Jane                01-15-94X12:30     1",
       "1:2/3", "Doe, Jane", "01-15-9412:30", 1, 0},
      {"the heading", std::string(DatabaseHeading), "ADDRESS", "NAME", "  DATE  TIME ", 0, 0},
      {"a title line", "Kestran by JNX v1.3:  file created 21:07:33 03-14-1995", "Kestran by JNX v",
       "3:  file created 21:07:33", " 03-14-195   ", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every parsed field starts with a wrong value, so one that ParsePersonLine left alone on a
    // short or empty line would show up as ERRORADDR, 77 or the like.
    PersonRecord person = Person("ERRORADDR", "ERRORNAME", "ERRORDATE", 77, 88);
    // The links are not part of a line; parsing must leave them as they were, which the last two
    // checks of the loop confirm.
    person.next = 7;
    person.prev = 3;
    ParsePersonLine(c.line, person);
    EXPECT_EQ(FieldText(person.address), Padded(c.address, kAddressWidth));
    EXPECT_EQ(FieldText(person.name), Padded(c.name, kNameWidth));
    EXPECT_EQ(FieldText(person.dateTime), c.dateTime);
    EXPECT_EQ(person.msgs, c.msgs);
    EXPECT_EQ(person.your, c.your);
    EXPECT_EQ(person.next, 7);
    EXPECT_EQ(person.prev, 3);
  }
}

// Holds only for records that fit the line: counts from -99999 to 999999, and names and addresses
// without outer blanks, since parsing trims those. A YOUR of 0 is written as blanks and still
// reads back as 0.
TEST(PersonLine, ReadsBackWhatItWrites) {
  const PersonRecord people[] = {
      Person("1:234/567.8", "Smith, John Q", "03-14-9521:07", 12, 3),
      Person("1:2/3", "Doe, Jane", "01-15-9412:30", 1, 0),
      Person("2:345/6", "Lee, Ann", "12-31-9923:59", 0, 1),
      Person("1:2/3", "Edited, Line", "01-01-0000:00", -99999, -2),
      Person("1:2/3", "Busy, Bee", "01-15-9412:30", 999999, 999999),
      Person("12345:12345/1234", "Klmnopqrstuvwx, Abcdefghi", "05-17-9314:32", 7, 7),
      Person("1:2 /3", "Van Der Berg, Jan", "ERRORDATE", 1, 0),
      Person("1:2/3", "\xC4ngstr\xF6m, Erik", "01/15/9412.30", 2, 1),
      Person("", "", "", 0, 0),
  };
  for (const PersonRecord& person : people) {
    const std::string line = FormatPersonLine(person);
    SCOPED_TRACE(line);
    PersonRecord back;
    ParsePersonLine(line, back);
    EXPECT_EQ(FieldText(back.address), FieldText(person.address));
    EXPECT_EQ(FieldText(back.name), FieldText(person.name));
    EXPECT_EQ(FieldText(back.dateTime), FieldText(person.dateTime));
    EXPECT_EQ(back.msgs, person.msgs);
    EXPECT_EQ(back.your, person.your);
    // Formatting again also covers the marker, which parsing ignores: it has to come back from
    // YOUR alone.
    EXPECT_EQ(FormatPersonLine(back), line);
  }
}

// Writing a count outside its column's range loses the real value for good; reading the line gives
// the limit, not the count that was stored.
TEST(PersonLine, TooWideCountsReadBackAsTheColumnsLimit) {
  PersonRecord back;
  ParsePersonLine(FormatPersonLine(Person("1:2/3", "Busy, Bee", "01-15-9412:30", 1234567, -123456)),
                  back);
  EXPECT_EQ(back.msgs, 999999);
  EXPECT_EQ(back.your, -99999);
}

TEST(TitleLine, PiecesInOrder) {
  EXPECT_EQ(TitleLine(kFileCreated, "21:07:33 03-14-1995"),
            "Kestran by JNX v1.3:  file created 21:07:33 03-14-1995");
  EXPECT_EQ(TitleLine(kFileUpdated, "09:05:03 01-02-2001"),
            "Kestran by JNX v1.3:  file updated 09:05:03 01-02-2001");
  // The prefix up to the blank after "created" is 35 characters and the time and date are 19.
  // "updated" is as long as "created", so both kinds of title have the same length.
  EXPECT_EQ(TitleLine(kFileCreated, "21:07:33 03-14-1995").size(), 54u);
  EXPECT_EQ(DatabaseHeading,
            "ADDRESS           NAME                       DATE   TIME   MSGS  YOUR");
  // As wide as a person line, so the labels stand over their columns: NAME starts at 18 like the
  // names, and MSGS and YOUR end where the right-aligned counts end.
  EXPECT_EQ(DatabaseHeading.size(), 69u);
}

TEST(CompareLine, AgreesWithTheKeyTheLineReadsAs) {
  // Lines of every shape against people of nearly the same key: the comparison in place must order
  // the name before the address, byte by byte as unsigned values, exactly as the parsed key does.
  const std::string kBytes("ab 1:/.\xE9\xFF\x01", 11);
  std::mt19937 random(12);
  const auto text = [&](std::size_t most) {
    std::string piece(random() % (most + 1), ' ');
    for (char& c : piece) c = kBytes[random() % kBytes.size()];
    return piece;
  };
  for (int round = 0; round < 200000; ++round) {
    std::string line = text(18);
    line.resize(random() % 4 == 0 ? line.size() : 18, ' ');
    line += text(27) + text(30);
    PersonRecord person;
    // Mostly the key the line reads as with a byte of the name, of the address or of both
    // changed, so that equal names are common and name and address often differ the other way.
    ParsePersonKey(line, person);
    if (random() % 2 != 0) person.name[random() % kNameWidth] = kBytes[random() % kBytes.size()];
    if (random() % 2 != 0) {
      person.address[random() % kAddressWidth] = kBytes[random() % kBytes.size()];
    }
    PersonRecord parsed;
    PersonRecord scratch;
    ParsePersonKey(line, parsed);
    ASSERT_EQ(CompareLine(line, person, scratch), ComparePeople(parsed, person))
        << "line \"" << line << "\" against \"" << FieldText(person.address) << "\" \""
        << FieldText(person.name) << "\"";
  }
}

}  // namespace
