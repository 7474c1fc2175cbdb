#include "scan/origin_finder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct OriginCase {
  const char* what;
  std::string text;  // the message text; "\xE3" ends a line as in a packet
  // The highest zone accepted; 0 sets no limit, as the cases with zones 1 to 3 show, while 6 turns
  // down zone 7.
  std::int64_t maxZone;
  std::string address;  // expected, blank when none
  // How many addresses were turned down for their zone. One message can add several: the last case
  // expects 4.
  std::int64_t badZone;
};

// Searches the text as a packet holds it, in 128-byte blocks padded with blanks, whole and fed
// in blocks (the two readings must agree), and searches the last block as the final block.
std::string Search(const std::string& text, std::int64_t maxZone, std::int64_t& badZone) {
  std::string padded = text;
  padded.resize((text.size() + 127) / 128 * 128, ' ');
  OriginSearch whole;
  SearchWholeOriginText(whole, padded);
  OriginSearch pieces;
  StartOriginSearch(pieces);
  for (std::size_t at = 0; at < padded.size(); at += 128) {
    FeedOriginText(pieces, std::string_view(padded).substr(at, 128));
  }
  EndOriginText(pieces);
  std::string found[2];
  for (int reading = 0; reading < 2; ++reading) {
    RunCounters counters;
    PersonRecord person;
    const bool ok =
        FindOriginAddress(reading == 0 ? whole : pieces, padded.data() + padded.size() - 128,
                          person, maxZone, counters);
    EXPECT_EQ(counters.withAddress + counters.withoutAddress, 1);
    badZone = counters.badZone;
    if (ok) found[reading] = std::string(FieldText(person.address));
  }
  EXPECT_EQ(found[0], found[1]);
  return found[0];
}

// An address field is 16 characters wide and filled with blanks, so the expected text is widened
// likewise. Blank stays blank because Search returns an empty string for no address. The address
// may have at most 16 characters.
std::string Fixed(const std::string& address) {
  return address.empty() ? address : address + std::string(16 - address.size(), ' ');
}

TEST(OriginFinder, TakesTheAddressOfTheLastOriginLine) {
  const std::string filler(110, 'x');
  const std::vector<OriginCase> cases = {
      {"plain origin line", "Hello\xE3--- GoldED\xE3 * Origin: Some BBS (2:5020/400)\xE3", 0,
       "2:5020/400", 0},
      {"cut by the block boundary",
       filler + "\xE3 * Origin: Far away BBS, Moscow (2:5020/12345)\xE3", 0, "2:5020/12345", 0},
      {"at the very end of the text", "Hi\xE3 * Origin: End (1:234/567)", 0, "1:234/567", 0},
      {"two origin lines, the last wins",
       " * Origin: First (1:1/1)\xE3quoted\xE3 * Origin: Second (2:2/2)\xE3", 0, "2:2/2", 0},
      {"an earlier address-shaped text inside", " * Origin: (c) 2:5053/50 (2:5053/56)\xE3", 0,
       "2:5053/56", 0},
      {"split by a 0xE3 inside its text", " * Origin: \x8C\xAE\xE3\xAA\xA0 (2:5020/400)\xE3", 0,
       "2:5020/400", 0},
      {"a tagline with an address after it",
       " * Origin: Home (2:5030/1)\xE3"
       "Call my other node (1:2/3)\xE3",
       0, "2:5030/1", 0},
      {"a point address", " * Origin: Point (2:5020/400.12)\xE3", 0, "2:5020/400.12", 0},
      {"blanks inside the parentheses", " * Origin: Spaced ( 2:5020/7 )  \xE3", 0, "2:5020/7", 0},
      // Without an origin address the last-block search finds the first address-shaped text.
      {"text after the closing parenthesis", "Via 3:3/3\xE3 * Origin: Odd (2:1/1) here\xE3", 0,
       "3:3/3", 0},
      {"not at the start of a line", "Via 3:3/3\xE3> * Origin: Quoted (2:1/1)\xE3", 0, "3:3/3", 0},
      {"a zone-less address", " * Origin: Old (5020/400)\xE3", 0, "", 0},
      {"MSGID with a domain",
       "\x01MSGID: 2:5020/400@fidonet 5e1f2a3b\xE3 * Origin: Old (5020/400)\xE3", 0, "2:5020/400",
       0},
      {"MSGID of a gateway", "\x01MSGID: 1234.general@1:103/705 1a2b\xE3Hello\xE3", 0, "1:103/705",
       0},
      {"neither: the last-block search of the final block", "Write to 3:633/280 please\xE3", 0,
       "3:633/280", 0},
      {"MAXZONE rejects the origin's zone", "\x01MSGID: 2:5020/1 ab\xE3 * Origin: X (7:1/2)\xE3", 6,
       "2:5020/1", 1},
      {"MAXZONE rejects origin and MSGID, the last-block search counts too",
       "\x01MSGID: 7:5020/1 ab\xE3 * Origin: X (7:1/2)\xE3", 6, "", 4},
  };
  for (const OriginCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::int64_t badZone = 0;
    EXPECT_EQ(Search(c.text, c.maxZone, badZone), Fixed(c.address));
    EXPECT_EQ(badZone, c.badZone);
  }
}

TEST(OriginSearch, FromTheEndAgreesWithTheCharacterByCharacterReading) {
  // Messages built from the pieces the search looks for: the search of the whole text from its
  // end against the plain reading of every character, fed in 128-byte blocks.
  std::vector<std::string> pieces = {
      "text ",
      "more text here ",
      "\xE3",
      "\r\n",
      "\n",
      " * Origin: ",
      " * Orig",
      "in: ",
      "(",
      ")",
      "1:2/3",
      "2:5020/400.12",
      "7:1/1",
      " ",
      std::string(1, '\0'),
      "\x01MSGID: ",
      "@fidonet",
      "1234.general@",
      "\x01",
      std::string(70, 'x'),
      std::string(20, 'y'),
      "\xE3 ",
      "\xE3\xE3",
      " 3:4/5 ",
      "(1:2/3)",
      " (2:5020/400.12)\xE3",
      "\xE3 * Origin: BBS (1:2/3)\xE3",
      "\x01MSGID: 2:5020/1 ab\xE3",
      // Stars and markers that are no origin line, for the search back from the end.
      "*",
      " * ",
      "x * Origin: (4:4/4)",
      "\r * Origin:(5:5/5)",
      "((6:6/6)",
      "\x01MSGID:",
      "\x01MSGID: 1:1/1" + std::string(60, 'z'),
  };
  // The text inside parentheses is kept up to 64 characters: blanks bring an address to it.
  for (std::size_t blanks = 57; blanks <= 61; ++blanks) {
    pieces.push_back("\xE3 * Origin: X (" + std::string(blanks, ' '));
  }
  pieces.push_back(")\xE3");
  std::mt19937 random(7);
  int originsFound = 0;
  int msgidsFound = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t count = random() % 40;
    for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    OriginSearch whole;
    SearchWholeOriginText(whole, text);
    OriginSearch reference;
    StartOriginSearch(reference);
    for (std::size_t at = 0; at < text.size(); at += 128) {
      FeedOriginText(reference, std::string_view(text).substr(at, 128));
    }
    EndOriginText(reference);
    ASSERT_EQ(whole.originAddress, reference.originAddress) << "text: " << text;
    ASSERT_EQ(MsgidAddress(text), reference.msgidAddress) << "text: " << text;
    if (!reference.originAddress.empty()) ++originsFound;
    if (!reference.msgidAddress.empty()) ++msgidsFound;
  }
  // The texts reach both kinds of address often enough to test them.
  EXPECT_GT(originsFound, 2000);
  EXPECT_GT(msgidsFound, 2000);
}

TEST(OriginFinder, WholeAddresses) {
  for (const char* yes : {"1:2/3", "2:5020/400.12", "12345:12345/12345"})
    EXPECT_TRUE(IsWholeAddress(yes));
  // The zone is required, the point is optional but not empty, and nothing may follow. The
  // rejected "@fidonet" form is why a MSGID token is cut at "@" first.
  for (const char* no :
       {"", "1:2/", "1:/3", ":2/3", "1:2/3.", "1:2/3x", "2:5020/400@fidonet", "5020/400"}) {
    EXPECT_FALSE(IsWholeAddress(no)) << no;
  }
}

}  // namespace
