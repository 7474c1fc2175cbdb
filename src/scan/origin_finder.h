// The address of a message's origin line, for ADDRESSFROM="ORIGIN". A text that lies whole in
// memory is searched from its end, where the origin line is; a text that comes in pieces is read
// character by character as it streams past, keeping only what it needs, so memory stays small
// whatever the length. Both give the same addresses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "people/person_record.h"
#include "scan/run_counters.h"
#include "text/fido_address.h"

struct OriginSearch {
  // The character-by-character reading of a text in pieces.
  bool atLineStart = true;
  std::size_t originMatched = 0;  // characters of " * Origin:" matched at a line start
  std::size_t msgidMatched = 0;   // characters of "\x01MSGID: " matched
  bool msgidSeen = false;
  bool readingMsgid = false;
  std::string msgidToken;
  bool afterOrigin = false;  // a " * Origin:" has been seen; the search runs after the last one
  enum class Paren { kSeekOpen, kInside, kAfterClose, kFound } paren = Paren::kSeekOpen;
  std::string inside;     // the text between "(" and ")" so far
  std::string candidate;  // an address whose ")" waits for the end of its line

  std::string originAddress;  // the address found after the last origin marker
  std::string msgidAddress;   // the address of the first MSGID kludge, of a text in pieces
  // A text searched whole: its MSGID is looked for only when the origin gives no address. The
  // text must stay in place until FindOriginAddress has been called.
  std::string_view wholeText;
  bool whole = false;
};

// The text in pieces: start, feed the pieces in order, end.
void StartOriginSearch(OriginSearch& search);
void FeedOriginText(OriginSearch& search, std::string_view text);
void EndOriginText(OriginSearch& search);

// The whole text at once, from its end: the last origin line is found by looking back from the
// end, and the parentheses are read from there on.
void SearchWholeOriginText(OriginSearch& search, std::string_view text);

// The address of the text's first MSGID kludge; empty when there is none or it holds none.
std::string MsgidAddress(std::string_view text);

// The origin address, else the MSGID address, else the last-block search (the first address of
// the final block); a zone above maxZone (when above 0) counts in badZone and the next choice is
// tried. Stores the address and counts as the last-block finder does.
bool FindOriginAddress(const OriginSearch& search, const char* finalBlock, PersonRecord& person,
                       std::int64_t maxZone, RunCounters& counters);
