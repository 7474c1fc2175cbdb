/*
 * Tests the search for an address in a message's text. A table of short messages goes through the
 * full path: StartOriginSearch, FeedOriginText for each 128-byte block, EndOriginText, then
 * FindOriginAddress on the last block. Random texts are then checked against two slow models, one
 * for SkipOrdinaryText and one state machine for the whole search, fed the same bytes. The search
 * carries its state from one fed piece to the next, so the cutting of the text must not change the
 * result, and EndOriginText has to run before an address is read.
 */
#include "scan/origin_finder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console_capture.h"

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

// Feeds the text as a packet holds it, in 128-byte blocks padded with blanks, and searches the
// last block as the final block.
std::string Search(const std::string& text, std::int64_t maxZone, std::int64_t& badZone) {
  std::string padded = text;
  // Rounds up to whole blocks: 129 bytes become 256, while 128 stay 128. The text must not be
  // empty, because the final block is taken as the 128 bytes before the end.
  padded.resize((text.size() + 127) / 128 * 128, ' ');
  OriginSearch search;
  StartOriginSearch(search);
  for (std::size_t at = 0; at < padded.size(); at += 128) {
    FeedOriginText(search, std::string_view(padded).substr(at, 128));
  }
  // Needed for an origin line that the text ends without a line end, as in the case with
  // 1:234/567.
  EndOriginText(search);
  RunCounters counters;
  PersonRecord person;
  bool found = false;
  {
    // The call must print exactly one mark, a dot for a found address or a question mark for none.
    // The inner scope limits the capture to this call.
    ConsoleCapture marks;
    found =
        FindOriginAddress(search, padded.data() + padded.size() - 128, person, maxZone, counters);
    EXPECT_EQ(marks.text, found ? "." : "?");
  }
  EXPECT_EQ(counters.withAddress + counters.withoutAddress, 1);
  badZone = counters.badZone;
  return found ? std::string(FieldText(person.address)) : std::string();
}

// An address field is 16 characters wide and filled with blanks, so the expected text is widened
// likewise. Blank stays blank because Search returns an empty string for no address. The address
// may have at most 16 characters.
std::string Fixed(const std::string& address) {
  return address.empty() ? address : address + std::string(16 - address.size(), ' ');
}

TEST(OriginFinder, TakesTheAddressOfTheLastOriginLine) {
  // With 110 letters, the line end and the 11 characters of " * Origin: ", the first block has
  // room for 6 more, so it ends after "Far aw" and the address lies in the second block.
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
      // Without an origin address the classic search finds the first address-shaped text.
      {"text after the closing parenthesis", "Via 3:3/3\xE3 * Origin: Odd (2:1/1) here\xE3", 0,
       "3:3/3", 0},
      {"not at the start of a line", "Via 3:3/3\xE3> * Origin: Quoted (2:1/1)\xE3", 0, "3:3/3", 0},
      {"a zone-less address", " * Origin: Old (5020/400)\xE3", 0, "", 0},
      {"MSGID with a domain",
       "\x01MSGID: 2:5020/400@fidonet 5e1f2a3b\xE3 * Origin: Old (5020/400)\xE3", 0, "2:5020/400",
       0},
      {"MSGID of a gateway", "\x01MSGID: 1234.general@1:103/705 1a2b\xE3Hello\xE3", 0, "1:103/705",
       0},
      {"neither: the classic search of the final block", "Write to 3:633/280 please\xE3", 0,
       "3:633/280", 0},
      {"MAXZONE rejects the origin's zone", "\x01MSGID: 2:5020/1 ab\xE3 * Origin: X (7:1/2)\xE3", 6,
       "2:5020/1", 1},
      {"MAXZONE rejects origin and MSGID, the classic search counts too",
       "\x01MSGID: 7:5020/1 ab\xE3 * Origin: X (7:1/2)\xE3", 6, "", 4},
  };
  for (const OriginCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::int64_t badZone = 0;
    EXPECT_EQ(Search(c.text, c.maxZone, badZone), Fixed(c.address));
    EXPECT_EQ(badZone, c.badZone);
  }
}

// The place SkipOrdinaryText must find, looked for one byte at a time.
const char* ReferenceSkip(const char* p, const char* end) {
  auto lineEnd = [](char c) { return c == '\xE3' || c == '\r' || c == '\n'; };
  for (; p < end; ++p) {
    if (*p == '\x01') return p;
    // A line end counts when the next byte could matter to the search, or is not known yet because
    // the data ends here. The result points at the line end itself: offset 2 for "ab\xE3 c", but
    // the end for "ab\xE3c".
    if (lineEnd(*p) && (p + 1 == end || p[1] == ' ' || p[1] == '\x01' || lineEnd(p[1]))) return p;
  }
  return end;
}

TEST(SkipOrdinaryText, AgreesWithAByteByByteLook) {
  // Every length and starting place, so that the sixteen-byte steps meet the stops everywhere,
  // including the byte after a step.
  const std::string kLetters("aaaaaaaaaaaaaaaaaaaaZ  \xE3\xE2\r\n\x01\x02\0\x8C", 31);
  std::mt19937 random(2026);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 80, ' ');
    for (char& c : text) c = kLetters[random() % kLetters.size()];
    const char* const end = text.data() + text.size();
    for (const char* from = text.data(); from <= end; ++from) {
      // Compares offsets, so that a failure prints positions and not the text behind two pointers.
      ASSERT_EQ(SkipOrdinaryText(from, end) - text.data(), ReferenceSkip(from, end) - text.data())
          << "text of " << text.size() << " bytes, from " << from - text.data();
    }
  }
}

// The origin search as a plain machine that looks at every character, with no passing over:
// the reading the search must give, kept here as the reference for it.
struct ReferenceOrigin {
  // Starts true, so that an origin line may be the very first line of the text.
  bool atLineStart = true;
  std::size_t originMatched = 0;
  std::size_t msgidMatched = 0;
  // Stays true once set, so a second MSGID line is not read.
  bool msgidSeen = false;
  bool readingMsgid = false;
  std::string msgidToken;
  bool afterOrigin = false;
  // kAfterClose holds a candidate that still needs a line end to confirm it. kFound ignores
  // everything up to the next origin line.
  enum class Paren { kSeekOpen, kInside, kAfterClose, kFound } paren = Paren::kSeekOpen;
  std::string inside;
  std::string candidate;
  std::string originAddress;
  std::string msgidAddress;
};

std::string_view ReferenceTrim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Tries the parts between "@" signs from left to right and keeps the first whole address.
// "1234.general@1:103/705" fails on "1234.general" and then gives 1:103/705; "2:5020/400@fidonet"
// succeeds at once.
void ReferenceFinishMsgid(ReferenceOrigin& search) {
  search.readingMsgid = false;
  std::string_view token = search.msgidToken;
  while (!token.empty()) {
    const std::size_t at = token.find('@');
    const std::string_view part = token.substr(0, at);
    if (IsWholeAddress(part)) {
      search.msgidAddress = std::string(part);
      return;
    }
    if (at == std::string_view::npos) return;
    token.remove_prefix(at + 1);
  }
}

void ReferenceFeed(ReferenceOrigin& search, char c) {
  using Paren = ReferenceOrigin::Paren;
  constexpr std::string_view kOrigin = " * Origin:";
  constexpr std::string_view kMsgid = "\x01MSGID: ";
  auto lineEnd = [](char b) { return b == '\xE3' || b == '\r' || b == '\n'; };
  // Stands before the marker matching below, so that the blank completing "\x01MSGID: " is not
  // taken as the end of an empty token.
  if (search.readingMsgid) {
    if (c == ' ' || c == '\0' || lineEnd(c) || search.msgidToken.size() >= 64) {
      ReferenceFinishMsgid(search);
    } else {
      search.msgidToken += c;
    }
  }
  if (!search.msgidSeen) {
    if (c == kMsgid[search.msgidMatched]) {
      if (++search.msgidMatched == kMsgid.size()) {
        search.msgidSeen = true;
        search.readingMsgid = true;
      }
    } else {
      // The marker holds \x01 only as its first byte, so after a mismatch the current byte is the
      // one possible new start.
      search.msgidMatched = c == kMsgid[0] ? 1 : 0;
    }
  }
  if (search.afterOrigin) {
    switch (search.paren) {
      case Paren::kFound:
        break;
      case Paren::kAfterClose:
        if (c == ' ' || c == '\0') break;
        if (lineEnd(c)) {
          search.originAddress = search.candidate;
          search.paren = Paren::kFound;
          break;
        }
        // Other text after the parenthesis drops the candidate. The same character is then looked
        // at as a possible opening, so "(1:2/3)(2:5/6)" still yields the second address.
        search.paren = Paren::kSeekOpen;
        [[fallthrough]];
      case Paren::kSeekOpen:
        // Line ends are passed over here, which lets an origin text split by 0xE3 still reach its
        // address.
        if (c == '(') {
          search.paren = Paren::kInside;
          search.inside.clear();
        }
        break;
      case Paren::kInside:
        if (c == '(') {
          // An inner parenthesis starts the text afresh: "(old (2:5/6)" gives 2:5/6.
          search.inside.clear();
        } else if (c == ')') {
          const std::string_view address = ReferenceTrim(search.inside);
          if (IsWholeAddress(address)) {
            search.candidate = std::string(address);
            search.paren = Paren::kAfterClose;
          } else {
            search.paren = Paren::kSeekOpen;
          }
        } else if (lineEnd(c) || search.inside.size() >= 64) {
          search.paren = Paren::kSeekOpen;
        } else {
          search.inside += c;
        }
        break;
    }
  }
  if (search.originMatched > 0 || search.atLineStart) {
    if (c == kOrigin[search.originMatched]) {
      if (++search.originMatched == kOrigin.size()) {
        // The count must return to zero, as index 10 would lie past the end of kOrigin.
        search.originMatched = 0;
        search.afterOrigin = true;
        search.paren = Paren::kSeekOpen;
        // A new origin line discards the earlier address even if it brings none itself, so the
        // last line decides.
        search.originAddress.clear();
      }
    } else {
      search.originMatched = 0;
    }
  }
  search.atLineStart = lineEnd(c);
}

// The end of the text acts as a line end, both for an unfinished MSGID token and for a candidate
// waiting after its parenthesis.
void ReferenceEnd(ReferenceOrigin& search) {
  if (search.readingMsgid) ReferenceFinishMsgid(search);
  if (search.afterOrigin && search.paren == ReferenceOrigin::Paren::kAfterClose) {
    search.originAddress = search.candidate;
    search.paren = ReferenceOrigin::Paren::kFound;
  }
}

TEST(OriginSearch, AgreesWithTheCharacterByCharacterReading) {
  // Messages built from the pieces the search looks for, fed whole, in 128-byte blocks and one
  // byte at a time, against the reference machine.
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
  };
  // The text inside parentheses is kept up to 64 characters: blanks bring an address to it.
  for (std::size_t blanks = 57; blanks <= 61; ++blanks) {
    // With the five characters of "1:2/3" this makes 62 to 66: 59 blanks just fit the limit of 64,
    // and 60 are one too many.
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
    OriginSearch blocks;
    OriginSearch bytes;
    StartOriginSearch(whole);
    StartOriginSearch(blocks);
    StartOriginSearch(bytes);
    FeedOriginText(whole, text);
    for (std::size_t at = 0; at < text.size(); at += 128) {
      FeedOriginText(blocks, std::string_view(text).substr(at, 128));
    }
    // Each view covers a loop variable that is gone after the step, so whatever the search needs
    // later must be in its own state.
    for (const char c : text) FeedOriginText(bytes, std::string_view(&c, 1));
    ReferenceOrigin reference;
    for (const char c : text) ReferenceFeed(reference, c);
    ReferenceEnd(reference);
    for (OriginSearch* search : {&whole, &blocks, &bytes}) EndOriginText(*search);
    for (const OriginSearch* search : {&whole, &blocks, &bytes}) {
      ASSERT_EQ(search->originAddress, reference.originAddress) << "text: " << text;
      ASSERT_EQ(search->msgidAddress, reference.msgidAddress) << "text: " << text;
    }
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
