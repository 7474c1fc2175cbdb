// Finding the sender's network address in the final block of a message.
#include "scan/address_finder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "people/person_record.h"
#include "scan/run_counters.h"

namespace {

// FindAddress gets only a pointer and no length, so every buffer handed to it must hold at least
// this many bytes.
constexpr std::size_t kBlock = 128;

// The text at the start of an otherwise blank block.
std::string AtStart(const std::string& text) {
  // The text must not be longer than kBlock, as the unsigned subtraction would wrap around.
  return text + std::string(kBlock - text.size(), ' ');
}
// The text at the very end of an otherwise blank block.
std::string AtEnd(const std::string& text) {
  // Nothing follows the text, which matters because an address counts only once a character after
  // it has ended it.
  return std::string(kBlock - text.size(), ' ') + text;
}

// Each row gives a block and a zone limit, then the address that must be found and the number of
// zones turned down. An empty address means none was found, and a limit of zero or below means no
// limit.
TEST(SearchAddress, Table) {
  struct Case {
    const char* label;
    std::string block;
    std::int64_t maxZone;
    std::string address;
    std::int64_t badZone;
  };
  // After a rejection the search goes on behind the colon: in "7:1:2/3" with limit 6, zone 7 is
  // turned down and 1 starts a new zone, giving "1:2/3". Without a limit, "1:2:3/4" takes 2 as the
  // net, fails at the second colon and finds no other zone in "3/4".
  const Case cases[] = {
      {"inside parentheses", AtStart("sent from (1:234/567)"), 0, "1:234/567", 0},
      {"point", AtStart("1:234/567.8"), 0, "1:234/567.8", 0},
      {"full stop without point", AtStart("1:234/567."), 0, "1:234/567", 0},
      {"second full stop", AtStart("1:2/3.4.5"), 0, "1:2/3.4", 0},
      {"second slash", AtStart("1:2/3/4"), 0, "1:2/3", 0},
      {"colon after node", AtStart("1:2/3:4"), 0, "1:2/3", 0},
      {"full stop then colon", AtStart("1:2/3.:4"), 0, "1:2/3", 0},
      {"second colon, no going back", AtStart("1:2:3/4"), 0, "", 0},
      {"blank after slash", AtStart("1:2/ 3"), 0, "", 0},
      {"no net", AtStart("1:/2"), 0, "", 0},
      {"no zone digits", AtStart(":2/3"), 0, "", 0},
      {"slash in zone", AtStart("1/2 3:4/5"), 0, "3:4/5", 0},
      {"letters before and after", AtStart("abc1:2/3x"), 0, "1:2/3", 0},
      {"version number before", AtStart("ver2.1:3/4"), 0, "1:3/4", 0},
      {"times of day", AtStart("at 10:30/11:45"), 0, "10:30/11", 0},
      {"later address after a failed one", AtStart("1:2 and 3:4/5"), 0, "3:4/5", 0},
      {"only the first address", AtStart("1:2/3 4:5/6"), 0, "1:2/3", 0},
      {"ended by a high byte",
       AtStart("1:2/3\xE3"
               "4:5/6"),
       0, "1:2/3", 0},
      {"ended by NUL", AtStart(std::string("1:2/3.4\0", 8)), 0, "1:2/3.4", 0},
      {"whole long address", AtStart("12345:12345/12345.123"), 0, "12345:12345/12345.123", 0},
      {"rejected zone, later address", AtStart("12:30 then 2:345/6"), 6, "2:345/6", 1},
      {"rejected zone only", AtStart("7:1/2"), 6, "", 1},
      {"zone equal to the limit", AtStart("6:1/2"), 6, "6:1/2", 0},
      {"two rejected zones", AtStart("7:1/2 8:1/2"), 6, "", 2},
      {"two rejected zones, then one", AtStart("7:1/2 8:1/2 3:1/2"), 6, "3:1/2", 2},
      {"net digits start afresh after a rejection", AtStart("7:1:2/3"), 6, "1:2/3", 1},
      {"zone compared as a number, not text", AtStart("9:1/1"), 10, "9:1/1", 0},
      {"leading zeros", AtStart("0006:1/2"), 6, "0006:1/2", 0},
      {"very long zone", AtStart("123456789012345678901234567890:1/2"), 32767, "", 1},
      {"very long zone of zeros", AtStart("000000000000000000000000000001:1/2"), 1,
       "000000000000000000000000000001:1/2", 0},
      {"no limit", AtStart("7:1/2"), 0, "7:1/2", 0},
      {"limit below zero", AtStart("7:1/2"), -5, "7:1/2", 0},
      {"zone without colon is no rejection", AtStart("12 then 2:345/6"), 6, "2:345/6", 0},
      {"ends with the node digits", AtEnd("1:2/3"), 0, "", 0},
      {"ends with the point's full stop", AtEnd("1:2/3."), 0, "", 0},
      {"ends with the point digits", AtEnd("1:2/3.4"), 0, "", 0},
      {"ends one blank after", AtEnd("1:2/3 "), 0, "1:2/3", 0},
      {"all NUL", std::string(kBlock, '\0'), 0, "", 0},
      {"all blank", std::string(kBlock, ' '), 0, "", 0},
      {"all digits", std::string(kBlock, '9'), 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A block of the wrong length would shift the cases that depend on where the text ends, so the
    // test stops here.
    ASSERT_EQ(c.block.size(), kBlock);
    std::int64_t badZone = 0;
    EXPECT_EQ(SearchAddress(c.block, c.maxZone, badZone), c.address);
    EXPECT_EQ(badZone, c.badZone);
  }
}

TEST(SearchAddress, OnlyTheGivenTextIsSearched) {
  // An address that ends exactly where the text ends is still being collected.
  std::int64_t badZone = 0;
  const std::string block = AtStart("xx 1:2/3 yy");
  // The first 8 characters are "xx 1:2/3", where the node could still go on. The ninth is the
  // blank that ends it.
  EXPECT_EQ(SearchAddress(std::string_view(block).substr(0, 8), 0, badZone), "");
  EXPECT_EQ(SearchAddress(std::string_view(block).substr(0, 9), 0, badZone), "1:2/3");
}

// The address search as a plain state machine over every character: the reading the fast search
// must give, kept here as the reference for it.
std::string_view ReferenceSearch(std::string_view text, std::int64_t maxZone,
                                 std::int64_t& badZone) {
  // The states with Start in their name have just passed a separator and need a digit next; kZone,
  // kNet, kNode and kPoint have read at least one digit. "1:2/3.4 " passes through all of them in
  // order and returns "1:2/3.4" at the blank.
  enum class State { kSeekZone, kZone, kNetStart, kNet, kNodeStart, kNode, kPointStart, kPoint };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  State state = State::kSeekZone;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = isDigit(c);
    switch (state) {
      case State::kSeekZone:
        if (digit) {
          start = i;
          state = State::kZone;
        }
        break;
      case State::kZone:
        if (digit) break;
        // The limit is tested only when a colon ends the digits, and ZoneAbove gets those digits
        // without the colon.
        if (c == ':' && !(maxZone > 0 && ZoneAbove(text.substr(start, i - start), maxZone))) {
          state = State::kNetStart;
        } else {
          // A colon reaches this branch only when the zone was above the limit. In "12 then
          // 2:345/6" the blank ends the 12, so it is not counted as a rejected zone.
          if (c == ':') ++badZone;
          state = State::kSeekZone;
        }
        break;
      case State::kNetStart:
      case State::kNodeStart:
        if (digit) {
          state = state == State::kNetStart ? State::kNet : State::kNode;
        } else {
          // The character that failed is not a digit, so it cannot start a zone and the search may
          // go on with the next one.
          state = State::kSeekZone;
        }
        break;
      case State::kNet:
        if (digit) break;
        state = c == '/' ? State::kNodeStart : State::kSeekZone;
        break;
      case State::kNode:
        if (digit) break;
        // Any character other than a digit or a full stop ends the address and is not part of it,
        // so a second slash or a colon does too.
        if (c != '.') return text.substr(start, i - start);
        state = State::kPointStart;
        break;
      case State::kPointStart:
        // No digit follows the full stop, so the stop is dropped as well. In "1:234/567. " the
        // stop is at index 9 and the blank at 10, which gives a length of 10 - 1 - 0 = 9, or
        // "1:234/567".
        if (!digit) return text.substr(start, i - 1 - start);
        state = State::kPoint;
        break;
      case State::kPoint:
        if (!digit) return text.substr(start, i - start);
        break;
    }
  }
  // The text ran out before a character ended an address. Even complete node or point digits at
  // the very end give an empty result.
  return {};
}

TEST(SearchAddress, AgreesWithTheCharacterByCharacterReading) {
  // Texts of the characters that matter, so that zones, colons, slashes and full stops meet in
  // every order, and of every length up to a little over a block.
  const std::string kLetters("0123456789:::///...  x\0\xE3", 24);
  constexpr std::int64_t kLimits[] = {0, 1, 6, 99, -3};
  // The fixed seed produces the same texts in every run, so a disagreement can be reproduced.
  std::mt19937 random(1994);
  for (int round = 0; round < 200000; ++round) {
    std::string text(random() % 140, ' ');
    for (char& c : text) c = kLetters[random() % kLetters.size()];
    const std::int64_t maxZone = kLimits[random() % 5];
    std::int64_t badZone = 0;
    std::int64_t referenceBadZone = 0;
    const std::string_view found = SearchAddress(text, maxZone, badZone);
    const std::string_view expected = ReferenceSearch(text, maxZone, referenceBadZone);
    // An assertion stops at the first disagreement instead of reporting up to 200000 rounds.
    ASSERT_EQ(found, expected) << "text \"" << text << "\" MAXZONE " << maxZone;
    ASSERT_EQ(badZone, referenceBadZone) << "text \"" << text << "\" MAXZONE " << maxZone;
  }
}

TEST(FindAddress, StoresAndCounts) {
  RunCounters counters;
  PersonRecord person;
  StoreFixed(person.address, "ERRORADDR");

  // The address is cut to 16 characters.
  EXPECT_TRUE(FindAddress(AtStart("12345:12345/12345.123").data(), person, 0, counters));
  EXPECT_EQ(FieldText(person.address), "12345:12345/1234");

  // A shorter one is filled out with blanks.
  EXPECT_TRUE(FindAddress(AtStart(" * Origin: Home (1:2/3)").data(), person, 0, counters));
  EXPECT_EQ(FieldText(person.address), "1:2/3           ");

  // No address: the stored one stays as it was.
  EXPECT_FALSE(FindAddress(AtEnd("4:5/6").data(), person, 0, counters));
  EXPECT_EQ(FieldText(person.address), "1:2/3           ");

  EXPECT_FALSE(FindAddress(AtStart("7:1/2 8:1/2").data(), person, 6, counters));
  EXPECT_TRUE(FindAddress(AtStart("12:30 then 2:345/6").data(), person, 6, counters));
  EXPECT_EQ(FieldText(person.address), "2:345/6         ");
  EXPECT_FALSE(FindAddress(std::string(kBlock, '\0').data(), person, 6, counters));

  EXPECT_EQ(counters.withAddress, 3);
  EXPECT_EQ(counters.withoutAddress, 3);
  EXPECT_EQ(counters.badZone, 3);
  EXPECT_EQ(counters.twitSkipped, 0);
}

TEST(FindAddress, ReadsOnlyTheBlock) {
  // The bytes after the 128-byte block are not part of the search.
  RunCounters counters;
  PersonRecord person;
  const std::string twoBlocks = AtEnd("1:2/3") + AtStart(" and more");
  EXPECT_FALSE(FindAddress(twoBlocks.data(), person, 0, counters));
  EXPECT_EQ(counters.withoutAddress, 1);
}

}  // namespace
