// The address of a message's origin line, for ADDRESSFROM="ORIGIN": read from the message text as
// the scan streams its blocks, keeping only what it needs, so memory stays small whatever the
// length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "people/person_record.h"
#include "scan/run_counters.h"

struct OriginSearch {
  bool atLineStart = true;
  std::size_t originMatched = 0;  // characters of " * Origin:" matched at a line start
  std::size_t msgidMatched = 0;   // characters of "\x01MSGID: " matched
  bool msgidSeen = false;
  bool readingMsgid = false;
  std::string msgidToken;
  bool afterOrigin = false;  // a " * Origin:" has been seen; the search runs after the last one
  enum class Paren { kSeekOpen, kInside, kAfterClose, kFound } paren = Paren::kSeekOpen;
  std::string inside;         // the text between "(" and ")" so far
  std::string candidate;      // an address whose ")" waits for the end of its line
  std::string originAddress;  // the address found after the last origin marker
  std::string msgidAddress;   // the address of the first MSGID kludge
};

void StartOriginSearch(OriginSearch& search);
// Feeds the next piece of the message text (the text blocks, in order).
void FeedOriginText(OriginSearch& search, std::string_view text);
// The first place from p on that may start something when nothing has begun: a kludge's ^A, or a
// line end (QWK's 0xE3, CR or LF) that is the last byte or is followed by a blank, another line end
// or ^A. Everything before it is passed over in one step: a line that begins with any other byte
// is no origin line.
const char* SkipOrdinaryText(const char* p, const char* end);

// Ends the text: an address whose ")" was followed by blanks only up to here counts.
void EndOriginText(OriginSearch& search);

// True when the whole text is an address zone:net/node or zone:net/node.point.
bool IsWholeAddress(std::string_view text);

// The origin address, else the MSGID address, else the classic search of the final block; a zone
// above maxZone (when above 0) counts in badZone and the next choice is tried. Stores the address,
// counts and writes the mark as the classic finder does.
bool FindOriginAddress(const OriginSearch& search, const char* finalBlock, PersonRecord& person,
                       std::int64_t maxZone, RunCounters& counters);
