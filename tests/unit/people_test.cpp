// The person record, its order, and the people table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "people/date_stamp.h"
#include "people/folx.h"
#include "people/person_record.h"
#include "system/console.h"
#include "system/stop.h"

namespace {

// The text must not be longer than the width: the subtraction is unsigned and would wrap to a huge
// count.
std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width - text.size(), ' ');
}

// Builds the record of a single message, hence one in msgs. StoreFixed cuts or fills the texts, so
// callers may pass names longer than the field.
PersonRecord Person(const std::string& name, const std::string& address,
                    const std::string& dateTime = "01-15-9412:30", std::int32_t your = 0) {
  PersonRecord person;
  StoreFixed(person.name, name);
  StoreFixed(person.address, address);
  StoreFixed(person.dateTime, dateTime);
  person.msgs = 1;
  person.your = your;
  return person;
}

TEST(StoreFixed, CutsOrFillsWithBlanks) {
  PersonRecord person;
  StoreFixed(person.address, "1:2/3");
  EXPECT_EQ(FieldText(person.address), "1:2/3           ");
  // Storing over a longer text must leave nothing of it behind; here the whole earlier address
  // turns into blanks.
  StoreFixed(person.address, "");
  EXPECT_EQ(FieldText(person.address), std::string(16, ' '));
  StoreFixed(person.address, "12345:12345/12345.123");
  EXPECT_EQ(FieldText(person.address), "12345:12345/1234");
  StoreFixed(person.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(FieldText(person.name), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  StoreFixed(person.dateTime, "ERRORDATE");
  EXPECT_EQ(FieldText(person.dateTime), "ERRORDATE    ");
  // Built with an explicit length of 2, because the zero byte is data and must be stored like any
  // other; 11 blanks fill the rest of the 13.
  StoreFixed(person.dateTime, std::string("\0\xFF", 2));
  EXPECT_EQ(FieldText(person.dateTime), std::string("\0\xFF           ", 13));
}

TEST(ComparePeople, Table) {
  struct Case {
    std::string anchorName;
    std::string anchorAddress;
    std::string otherName;
    std::string otherAddress;
    int expected;  // where `other` sorts relative to `anchor`
  };
  // The expected values follow from comparing blank-filled fields byte by byte as unsigned values,
  // name first. "Smith" against "Smith, John" is decided at the sixth byte, blank (0x20) before
  // comma (0x2C). With signed bytes \xC4 would be negative and sort before the letters.
  const Case cases[] = {
      {"Jones", "1:2/3", "Adams", "1:2/3", -1},
      {"Adams", "1:2/3", "Jones", "1:2/3", 1},
      {"Jones", "1:2/3", "Jones", "1:2/3", 0},
      {"Jones", "1:2/3", "Adams", "9:9/9", -1},  // the name decides before the address
      {"Same", "1:2/3", "Same", "1:20/1", 1},    // "/" sorts below "0"
      {"Same", "1:20/1", "Same", "1:2/3", -1},
      {"Same", "2:1/1", "Same", "10:1/1", -1},  // address text, not number
      {"Same", "1:2/3", "Same", "1:2/3.1", 1},
      {"Smith", "1:2/3", "Smith, John", "1:2/3", 1},  // the blank sorts below the comma
      {"Smith, John", "1:2/3", "Smith", "1:2/3", -1},
      {"Smith, John", "1:2/3", "Smithe", "1:2/3", 1},
      {"smith", "1:2/3", "Smith", "1:2/3", -1},  // upper case first
      {"Smith", "1:2/3", "smith", "1:2/3", 1},
      {"Smith1", "1:2/3", "Smith,", "1:2/3", -1},  // the comma below the digits
      {"SmithA", "1:2/3", "Smith9", "1:2/3", -1},  // the digits below the letters
      {"Zed", "1:2/3",
       "\xC4"
       "berg",
       "1:2/3", 1},  // bytes above 127 after everything
      {"\xC4"
       "berg",
       "1:2/3", "zed", "1:2/3", -1},
      {"\xC4"
       "berg",
       "1:2/3",
       "\xE4"
       "berg",
       "1:2/3", 1},
      // Names that agree in their first eight characters and differ later.
      {"Smithson, Bob", "1:2/3", "Smithson, Ann", "1:2/3", -1},
      {"Smithson, Ann", "1:2/3", "Smithson, Bob", "1:2/3", 1},
      {"Abcdefghz", "1:2/3", "Abcdefgh\xC4", "1:2/3", 1},
      {"Abcdefgh\xC4", "1:2/3", "Abcdefgh", "1:2/3", -1},
      {"Abcdefgh", "1:2/3", "Abcdefgh", "1:2/4", 1},
      // Names that agree in their first 25 characters are the same name.
      {"ABCDEFGHIJKLMNOPQRSTUVWXY1", "1:2/3", "ABCDEFGHIJKLMNOPQRSTUVWXY2", "1:2/3", 0},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY1", "1:2/3", "ABCDEFGHIJKLMNOPQRSTUVWXY2", "1:2/4", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchorName + " " + c.anchorAddress + " / " + c.otherName + " " + c.otherAddress);
    const PersonRecord anchor = Person(c.anchorName, c.anchorAddress);
    PersonRecord other = Person(c.otherName, c.otherAddress);
    EXPECT_EQ(ComparePeople(other, anchor), c.expected);
    // Swapping the arguments must turn the sign around, or the links built from these results
    // would contradict each other.
    EXPECT_EQ(ComparePeople(anchor, other), -c.expected);
    // Date-time, counts and links take no part.
    StoreFixed(other.dateTime, "12-31-9923:59");
    other.msgs = 99;
    other.your = 42;
    other.next = 3;
    other.prev = 4;
    EXPECT_EQ(ComparePeople(other, anchor), c.expected);
    EXPECT_EQ(ComparePeople(anchor, other), -c.expected);
    EXPECT_EQ(ComparePeople(anchor, anchor), 0);
  }
}

TEST(ComparePeople, AgreesWithAByteByByteComparison) {
  // Random names and addresses of few letters, so that they often share their first words and
  // differ in any byte, bytes above 127 included: eight bytes at a time must order them as the
  // name's bytes, then the address's, compared one by one as unsigned values.
  const std::string kLetters("aZ \x01\x7f\x80\xff", 7);
  std::mt19937 random(77);
  const auto fill = [&](char* field, std::size_t width, const char* like) {
    for (std::size_t i = 0; i < width; ++i) {
      field[i] = random() % 4 != 0 ? like[i] : kLetters[random() % kLetters.size()];
    }
  };
  for (int round = 0; round < 100000; ++round) {
    PersonRecord a;
    PersonRecord b;
    fill(a.name, kNameWidth, std::string(kNameWidth, 'a').c_str());
    fill(a.address, kAddressWidth, std::string(kAddressWidth, 'a').c_str());
    fill(b.name, kNameWidth, a.name);
    fill(b.address, kAddressWidth, a.address);
    int expected = std::memcmp(a.name, b.name, kNameWidth);
    if (expected == 0) expected = std::memcmp(a.address, b.address, kAddressWidth);
    expected = expected < 0 ? -1 : expected > 0 ? 1 : 0;
    ASSERT_EQ(ComparePeople(a, b), expected);
    ASSERT_EQ(ComparePeople(b, a), -expected);
  }
}

TEST(CopyPerson, CopiesFieldsAndKeepsLinks) {
  PersonRecord source = Person("Smith, John", "1:2/3", "03-14-9521:07", 3);
  source.msgs = 12;
  source.next = 99;
  source.prev = 98;
  PersonRecord target = Person("Other", "9:9/9", "01-01-0000:00", 0);
  // The links 7 and 3 must survive the copy: they describe the place of the slot in the chain, not
  // the person, and code that fills a slot sets them itself.
  target.next = 7;
  target.prev = 3;
  CopyPerson(source, target);
  EXPECT_EQ(FieldText(target.name), Padded("Smith, John", kNameWidth));
  EXPECT_EQ(FieldText(target.address), Padded("1:2/3", kAddressWidth));
  EXPECT_EQ(FieldText(target.dateTime), "03-14-9521:07");
  EXPECT_EQ(target.msgs, 12);
  EXPECT_EQ(target.your, 3);
  EXPECT_EQ(target.next, 7);
  EXPECT_EQ(target.prev, 3);
}

TEST(ClearFolx, PutsThePlaceholdersIntoEverySlot) {
  auto folx = std::make_unique<Folx>();
  // A wrong count beforehand shows that ClearFolx resets it and does not rely on it.
  folx->peopleCount = 17;
  ClearFolx(*folx);
  EXPECT_EQ(folx->peopleCount, 0);
  for (int slot = 1; slot <= 500; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const PersonRecord& record = folx->slots[slot];
    ASSERT_EQ(FieldText(record.address), "ERRORADDR       ");
    ASSERT_EQ(FieldText(record.name), "ERRORNAME                ");
    ASSERT_EQ(FieldText(record.dateTime), "ERRORDATE    ");
    ASSERT_EQ(record.msgs, 0);
    ASSERT_EQ(record.your, 0);
    // Unused slots hold -1, which differs from the 0 that marks the end of the chain in a used
    // slot.
    ASSERT_EQ(record.next, -1);
    ASSERT_EQ(record.prev, -1);
  }
}

// The slots in person order: from the lowest person along `next`.
std::vector<int> Chain(const Folx& folx) {
  std::vector<int> slots;
  // A chain has at most 500 people. If faulty links form a ring, the loop ends with 501 entries,
  // so the size check or comparison in the test fails instead of hanging.
  for (int slot = LowestPerson(folx); slot != 0 && slots.size() <= 500;
       slot = folx.slots[slot].next) {
    slots.push_back(slot);
  }
  return slots;
}

// GoogleTest builds a new fixture for each test, so each starts with its own cleared table and
// slot numbers counted from 1.
class AddPersonTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearFolx(*folx); }
  const PersonRecord& Slot(int slot) const { return folx->slots[slot]; }
  std::unique_ptr<Folx> folx = std::make_unique<Folx>();
};

TEST_F(AddPersonTest, FirstPersonGoesIntoSlotOne) {
  AddPerson(*folx, Person("B", "1:2/3", "01-15-9412:30", 1));
  EXPECT_EQ(folx->peopleCount, 1);
  EXPECT_EQ(FieldText(Slot(1).name), Padded("B", kNameWidth));
  EXPECT_EQ(FieldText(Slot(1).address), Padded("1:2/3", kAddressWidth));
  EXPECT_EQ(FieldText(Slot(1).dateTime), "01-15-9412:30");
  EXPECT_EQ(Slot(1).msgs, 1);
  EXPECT_EQ(Slot(1).your, 1);
  EXPECT_EQ(Slot(1).next, 0);
  EXPECT_EQ(Slot(1).prev, 0);
  EXPECT_EQ(LowestPerson(*folx), 1);
  EXPECT_EQ(FieldText(Slot(2).name), "ERRORNAME                ");  // untouched

  // The same name and address again merges into slot 1: one more in msgs, and your grows by the 0
  // of the new record. No slot is used and the links stay.
  AddPerson(*folx, Person("B", "1:2/3"));
  EXPECT_EQ(folx->peopleCount, 1);
  EXPECT_EQ(Slot(1).msgs, 2);
  EXPECT_EQ(Slot(1).your, 1);
  EXPECT_EQ(Slot(1).next, 0);
  EXPECT_EQ(Slot(1).prev, 0);
}

// Slots are given out in order of arrival and do not move afterwards; the person order exists in
// the links alone. B, A, C take slots 1, 2, 3, but the chain reads 2, 1, 3.
TEST_F(AddPersonTest, LinksPeopleInOrderBesideTheirNeighbours) {
  AddPerson(*folx, Person("B", "1:2/3"));
  AddPerson(*folx, Person("A", "1:2/3"));
  AddPerson(*folx, Person("C", "1:2/3"));
  EXPECT_EQ(folx->peopleCount, 3);
  EXPECT_EQ(FieldText(Slot(2).name), Padded("A", kNameWidth));
  EXPECT_EQ(FieldText(Slot(3).name), Padded("C", kNameWidth));
  EXPECT_EQ(LowestPerson(*folx), 2);
  EXPECT_EQ(Chain(*folx), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(Slot(1).prev, 2);
  EXPECT_EQ(Slot(1).next, 3);
  EXPECT_EQ(Slot(2).prev, 0);
  EXPECT_EQ(Slot(2).next, 1);
  EXPECT_EQ(Slot(3).prev, 1);
  EXPECT_EQ(Slot(3).next, 0);

  // Goes between B in slot 1 and C in slot 3. Four links change: both of the new slot 4, the next
  // of slot 1 and the prev of slot 3.
  AddPerson(*folx, Person("Bb", "1:2/3"));
  EXPECT_EQ(folx->peopleCount, 4);
  EXPECT_EQ(FieldText(Slot(4).name), Padded("Bb", kNameWidth));
  EXPECT_EQ(Slot(4).prev, 1);
  EXPECT_EQ(Slot(4).next, 3);
  EXPECT_EQ(Slot(1).next, 4);
  EXPECT_EQ(Slot(3).prev, 4);
  EXPECT_EQ(Chain(*folx), (std::vector<int>{2, 1, 4, 3}));

  AddPerson(*folx, Person("A", "1:2/3"));
  EXPECT_EQ(folx->peopleCount, 4);
  EXPECT_EQ(Slot(2).msgs, 2);
  EXPECT_EQ(Slot(1).msgs, 1);
  EXPECT_EQ(Chain(*folx), (std::vector<int>{2, 1, 4, 3}));

  // The same name from other addresses: places of their own, in address order.
  AddPerson(*folx, Person("B", "1:20/1"));
  AddPerson(*folx, Person("B", "1:1/1"));
  AddPerson(*folx, Person("B", "10:1/1"));
  EXPECT_EQ(folx->peopleCount, 7);
  EXPECT_EQ(FieldText(Slot(5).address), Padded("1:20/1", kAddressWidth));
  EXPECT_EQ(FieldText(Slot(6).address), Padded("1:1/1", kAddressWidth));
  EXPECT_EQ(FieldText(Slot(7).address), Padded("10:1/1", kAddressWidth));
  // A, B 10:1/1, B 1:1/1, B 1:2/3, B 1:20/1, Bb, C: the digit 0 sorts below the colon.
  EXPECT_EQ(Chain(*folx), (std::vector<int>{2, 7, 6, 1, 5, 4, 3}));
  EXPECT_EQ(Slot(3).next, 0);
  EXPECT_EQ(Slot(2).prev, 0);
}

TEST_F(AddPersonTest, MergingCountsEveryMessage) {
  // The your values add up to 3 while msgs counts all 5 records, so the two totals must be kept
  // apart.
  for (std::int32_t your : {1, 0, 1, 0, 1})
    AddPerson(*folx, Person("Smith, John", "1:2/3", "01-15-9412:30", your));
  EXPECT_EQ(folx->peopleCount, 1);
  EXPECT_EQ(Slot(1).msgs, 5);
  EXPECT_EQ(Slot(1).your, 3);
}

TEST_F(AddPersonTest, MergingKeepsTheNewerDateTime) {
  // The 13 characters are month, day and two-digit year, directly followed by hour and minute.
  // Years up to 49 rank after those from 50, so 00 is newer than 99 and 49 newer than 50.
  struct Case {
    const char* stored;
    const char* added;
    const char* kept;
  };
  const Case cases[] = {
      {"12-31-9923:59", "01-01-0000:00", "01-01-0000:00"},  // year 00 after 99
      {"01-01-0000:00", "12-31-9923:59", "01-01-0000:00"},
      {"01-15-9412:30", "01-15-9412:31", "01-15-9412:31"},
      {"01-15-9412:30", "01-15-9412:29", "01-15-9412:30"},
      {"01-15-9412:30", "01-15-9412:30", "01-15-9412:30"},
      {"01-15-9412:30", "01/15/9412.30", "01-15-9412:30"},  // an equal stamp keeps the stored text
      {"01/15/9412.30", "01-15-9412:30", "01/15/9412.30"},
      {"12-31-4923:59", "01-01-5000:00", "12-31-4923:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " then " + c.added);
    // Without clearing, the records of the earlier cases would stay in slot 1 and spoil both the
    // date and the counts.
    ClearFolx(*folx);
    AddPerson(*folx, Person("Smith, John", "1:2/3", c.stored, 1));
    AddPerson(*folx, Person("Smith, John", "1:2/3", c.added, 0));
    EXPECT_EQ(FieldText(Slot(1).dateTime), c.kept);
    // The counts grow whichever date-time is kept.
    EXPECT_EQ(Slot(1).msgs, 2);
    EXPECT_EQ(Slot(1).your, 1);
  }
}

TEST_F(AddPersonTest, ABadDateTimeStopsOnlyWhenMerged) {
  // The same with the person's keys worked out beforehand, as the threads reading ahead do.
  for (const bool withKeys : {false, true}) {
    SCOPED_TRACE(withKeys);
    ClearFolx(*folx);
    const auto add = [&](const PersonRecord& person) {
      if (withKeys) {
        AddPerson(*folx, person, KeysOf(person));
      } else {
        AddPerson(*folx, person);
      }
    };
    ConsoleCapture console;
    // Never merged: kept unchecked.
    add(Person("Stored", "1:2/3", "01-32-9400:00"));
    add(Person("Other", "1:2/3", "13-01-9400:00"));
    EXPECT_EQ(folx->peopleCount, 2);
    EXPECT_EQ(console.text, "");

    // The new person's date-time is read first.
    EXPECT_THROW(add(Person("Stored", "1:2/3", "13-01-9400:00")), Stop);
    EXPECT_EQ(console.text, "ERROR:  Bad month in date, value = 13 \n");

    console.text.clear();
    try {
      add(Person("Stored", "1:2/3", "01-15-9412:30"));
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_NE(stop.errorLine.find("Stored"), std::string::npos) << stop.errorLine;
      EXPECT_NE(stop.exitStatus, 0);
    }
    EXPECT_EQ(console.text, "ERROR:  Bad day in date, value = 32 \n");
  }
}

// The keys worked out beforehand give the table the plain AddPerson gives, byte for byte.
TEST_F(AddPersonTest, KeysGivenMakeTheSameTable) {
  std::mt19937 random(7);
  auto plain = std::make_unique<Folx>();
  for (int round = 0; round < 20; ++round) {
    ClearFolx(*folx);
    ClearFolx(*plain);
    for (int i = 0; i < 480; ++i) {
      char date[16];
      std::snprintf(date, sizeof date, "%02lu-%02lu-%02lu%02lu:%02lu", 1 + random() % 12,
                    1 + random() % 28, random() % 100, random() % 24, random() % 60);
      const PersonRecord person =
          Person("Name " + std::to_string(random() % 300), "1:2/" + std::to_string(random() % 3),
                 date, static_cast<int>(random() % 2));
      AddPerson(*plain, person);
      AddPerson(*folx, person, KeysOf(person));
    }
    ASSERT_EQ(std::memcmp(plain.get(), folx.get(), sizeof(Folx)), 0) << round;
  }
}

// Since 7 and 500 share no factor, (i * 7) % 500 takes each value from 0 to 499 once: i = 71 gives
// 497 and i = 72 wraps to 4. All 500 people are therefore different and fill the table exactly.
TEST_F(AddPersonTest, FullTableAndClearing) {
  char name[8];
  for (int i = 0; i < 500; ++i) {
    // Arrival order unlike person order: 0, 7, 14, ... modulo 500.
    std::snprintf(name, sizeof name, "P%03d", (i * 7) % 500);
    AddPerson(*folx, Person(name, "1:2/3"));
  }
  EXPECT_EQ(folx->peopleCount, 500);
  const std::vector<int> chain = Chain(*folx);
  ASSERT_EQ(chain.size(), 500u);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    std::snprintf(name, sizeof name, "P%03d", static_cast<int>(k));
    // Three digits with leading zeros make text order equal to number order, so position k of the
    // chain must hold the name numbered k.
    ASSERT_EQ(FieldText(Slot(chain[k]).name), Padded(name, kNameWidth)) << k;
  }
  EXPECT_EQ(Slot(chain.front()).prev, 0);

  ClearFolx(*folx);
  AddPerson(*folx, Person("P250", "1:2/3"));
  EXPECT_EQ(folx->peopleCount, 1);
  EXPECT_EQ(FieldText(Slot(1).name), Padded("P250", kNameWidth));
  EXPECT_EQ(Slot(1).next, 0);
  EXPECT_EQ(Slot(1).prev, 0);
  EXPECT_EQ(Slot(1).msgs, 1);
  // Slot 2 held P007 before the clearing; a leftover from the full table would show here.
  EXPECT_EQ(FieldText(Slot(2).name), "ERRORNAME                ");
}

// A second table that adds people by the walk along the links from slot 1, one link at a time,
// comparing with the current person and at most one neighbour per step. The table must give the
// same slots and links as this walk for every sequence of additions.
struct WalkTable {
  // One element more than there are slots, so that slot numbers index directly and 0 stays free to
  // mean no neighbour.
  PersonRecord slots[kFolxSlots + 1];
  int peopleCount = 0;
};

// The walk starts from the placeholders of an empty table, as the table does.
void WalkClear(WalkTable& table) {
  // Taking the placeholders from a cleared Folx keeps the unused slots of both tables equal, which
  // FirstDifference needs because it compares those too.
  auto empty = std::make_unique<Folx>();
  ClearFolx(*empty);
  std::copy(std::begin(empty->slots), std::end(empty->slots), std::begin(table.slots));
  table.peopleCount = 0;
}

// True when the new person belongs right beside slot `current`, on the side that `r` names.
bool FitsBeside(const WalkTable& table, int current, const PersonRecord& person, int r) {
  // Here r is the result of comparing the new person with the current one. A neighbour equal to
  // the new person gives 0 and so does not fit, which makes the walk step onto it and merge
  // instead of adding a duplicate.
  if (r == -1) {
    const int lower = table.slots[current].prev;
    return lower == 0 || ComparePeople(table.slots[lower], person) == -1;
  }
  if (r == 1) {
    const int higher = table.slots[current].next;
    return higher == 0 || ComparePeople(table.slots[higher], person) == 1;
  }
  return false;
}

void WalkAdd(WalkTable& table, const PersonRecord& person) {
  // The first person has nobody to be compared with and ends the chain on both sides.
  if (table.peopleCount == 0) {
    table.peopleCount = 1;
    CopyPerson(person, table.slots[1]);
    table.slots[1].next = 0;
    table.slots[1].prev = 0;
    return;
  }
  int current = 1;
  // The step limit stops a walk through damaged links; on a sound chain it reaches a match or a
  // free place first.
  for (int steps = 0; steps <= kFolxSlots; ++steps) {
    PersonRecord& stored = table.slots[current];
    const int r = ComparePeople(person, stored);
    if (r == 0) {
      stored.msgs += 1;
      stored.your += person.your;
      const double newStamp = DateStamp(FieldText(person.dateTime));
      const double storedStamp = DateStamp(FieldText(stored.dateTime));
      // Replaces the text only for a strictly newer stamp, so equal stamps written differently
      // keep the stored text.
      if (newStamp > storedStamp) std::memcpy(stored.dateTime, person.dateTime, kDateTimeWidth);
      return;
    }
    if (FitsBeside(table, current, person, r)) {
      // A slot must still be free; the test adds at most 499 people to a table.
      const int slot = ++table.peopleCount;
      PersonRecord& added = table.slots[slot];
      CopyPerson(person, added);
      if (r == 1) {
        // Read before stored.next is overwritten below. Adding Bb after B (slot 1), with C in slot
        // 3 next and slot 4 free: slot 4 gets prev 1 and next 3, then slot 3 gets prev 4 and slot
        // 1 next 4.
        const int higher = stored.next;
        added.prev = static_cast<std::int16_t>(current);
        added.next = static_cast<std::int16_t>(higher);
        if (higher != 0) table.slots[higher].prev = static_cast<std::int16_t>(slot);
        stored.next = static_cast<std::int16_t>(slot);
      } else {
        const int lower = stored.prev;
        added.next = static_cast<std::int16_t>(current);
        added.prev = static_cast<std::int16_t>(lower);
        if (lower != 0) table.slots[lower].next = static_cast<std::int16_t>(slot);
        stored.prev = static_cast<std::int16_t>(slot);
      }
      return;
    }
    // Cannot become 0: when there is no neighbour on that side, FitsBeside has already accepted
    // the place.
    current = r == -1 ? stored.prev : stored.next;
  }
  FAIL() << "the walk did not end";
}

// Needs at least one person, because in an empty table slot 1 holds the link -1, which is not a
// slot.
int WalkLowest(const WalkTable& table) {
  int slot = 1;
  while (table.slots[slot].prev != 0) slot = table.slots[slot].prev;
  return slot;
}

// The first slot field in which the two tables differ; empty when they agree everywhere.
std::string FirstDifference(const Folx& folx, const WalkTable& walk) {
  if (folx.peopleCount != walk.peopleCount) {
    return "peopleCount " + std::to_string(folx.peopleCount) + " / " +
           std::to_string(walk.peopleCount);
  }
  // Goes through the unused slots as well, so a stray write beyond peopleCount is found too.
  for (int slot = 1; slot <= kFolxSlots; ++slot) {
    const PersonRecord& a = folx.slots[slot];
    const PersonRecord& b = walk.slots[slot];
    const std::string where = "slot " + std::to_string(slot) + " ";
    if (FieldText(a.address) != FieldText(b.address)) return where + "address";
    if (FieldText(a.name) != FieldText(b.name)) return where + "name";
    if (FieldText(a.dateTime) != FieldText(b.dateTime)) return where + "dateTime";
    if (a.msgs != b.msgs) return where + "msgs";
    if (a.your != b.your) return where + "your";
    if (a.next != b.next) return where + "next";
    if (a.prev != b.prev) return where + "prev";
  }
  return {};
}

// Adds the same random people to both tables and compares them in full after each addition, so a
// failure names the first addition at which they part.
TEST(AddPerson, SameSlotsAndLinksAsTheWalkFromSlotOne) {
  std::mt19937 random(20240607);
  // Gives 0 to n - 1; n must be above zero. The fixed seed repeats the same sequence, so a
  // reported round can be run again.
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Few letters and addresses, so that equal people and equal names from other addresses are
  // common.
  const std::string letters = "AB a,\xC4";
  // Chosen so that text order differs from number order: "10:1/1" sorts before "1:20/1" and
  // "2:1/1".
  const char* const addresses[] = {"1:2/3", "1:20/1", "2:1/1", "10:1/1"};
  // Date-times whose stamps are equal although their texts differ.
  const char* const twins[] = {"01-15-9412:30", "01/15/9412.30", " 1-15-9412:30"};

  auto folx = std::make_unique<Folx>();
  auto walk = std::make_unique<WalkTable>();
  for (int round = 0; round < 200; ++round) {
    ClearFolx(*folx);
    WalkClear(*walk);
    const int count = 1 + below(499);
    for (int i = 0; i < count; ++i) {
      // Half of the names share their first eight bytes, so that the comparison goes past them.
      std::string name = below(2) == 0 ? "Abcdefgh" : "";
      // Adds one to three letters. A blank may come last, so "A" and "A " become the same person
      // once the field is filled.
      for (int length = 1 + below(3); length > 0; --length)
        name += letters[static_cast<std::size_t>(below(6))];
      char dateTime[64];  // room for any int the compiler may assume
      // One record in four takes a date-time with a twin, so merges often meet equal stamps with
      // different texts.
      if (below(4) == 0) {
        std::snprintf(dateTime, sizeof dateTime, "%s", twins[below(3)]);
      } else {
        // Holds both sides of the change between 49 and 50 and both ends of the range, where a
        // wrong century would alter which date-time is kept.
        const int years[] = {0, 49, 50, 94, 99};
        std::snprintf(dateTime, sizeof dateTime, "%02d-%02d-%02d%02d:%02d", 1 + below(12),
                      1 + below(31), years[below(5)], below(24), below(60));
      }
      PersonRecord person = Person(name, addresses[below(4)], dateTime, below(2));
      // CopyPerson leaves links out, so these random values must not turn up in either table.
      person.next = static_cast<std::int16_t>(below(1000) - 500);  // never read
      person.prev = static_cast<std::int16_t>(below(1000) - 500);

      AddPerson(*folx, person);
      WalkAdd(*walk, person);
      const std::string difference = FirstDifference(*folx, *walk);
      ASSERT_EQ(difference, "") << "round " << round << ", addition " << i;
      ASSERT_EQ(LowestPerson(*folx), WalkLowest(*walk)) << "round " << round;
    }
  }
}

}  // namespace
