#include "scan/origin_finder.h"

#include <cstdint>
#include <cstring>

#include "scan/address_finder.h"
#include "text/blanks_and_case.h"
#include "text/fido_address.h"
#include "text/text_number.h"

namespace {

constexpr std::string_view kOriginMarker = " * Origin:";
constexpr std::string_view kMsgidMarker = "\x01MSGID: ";
// Longer texts between parentheses, or longer MSGID tokens, hold no address worth keeping.
constexpr std::size_t kLongestKept = 64;
constexpr char kQwkLineEnd = '\xE3';

bool IsLineEnd(char c) {
  return c == kQwkLineEnd || c == '\r' || c == '\n';
}
// Past the last ")" the text may hold padding only: blanks, or the NULs some packets pad with.
bool IsPadding(char c) {
  return c == ' ' || c == '\0';
}
bool EndsMsgid(char c) {
  return c == ' ' || c == '\0' || IsLineEnd(c);
}

void AcceptCandidate(OriginSearch& search) {
  search.originAddress = search.candidate;
  search.paren = OriginSearch::Paren::kFound;
}

// One character of the search for "(address)" after the origin marker.
void FeedParen(OriginSearch& search, char c) {
  using Paren = OriginSearch::Paren;
  switch (search.paren) {
    case Paren::kFound:
      return;
    case Paren::kAfterClose:
      if (IsPadding(c)) return;
      if (IsLineEnd(c)) {
        AcceptCandidate(search);
        return;
      }
      search.paren = Paren::kSeekOpen;  // something follows the ")": look on, from this character
      [[fallthrough]];
    case Paren::kSeekOpen:
      if (c == '(') {
        search.paren = Paren::kInside;
        search.inside.clear();
      }
      return;
    case Paren::kInside:
      if (c == '(') {
        search.inside.clear();
      } else if (c == ')') {
        const std::string_view address = TrimBlanks(search.inside);
        if (IsWholeAddress(address)) {
          search.candidate = std::string(address);
          search.paren = Paren::kAfterClose;
        } else {
          search.paren = Paren::kSeekOpen;
        }
      } else if (IsLineEnd(c) || search.inside.size() >= kLongestKept) {
        search.paren = Paren::kSeekOpen;
      } else {
        search.inside += c;
      }
      return;
  }
}

// The address of a MSGID token: its first part, between "@" signs, that is a whole address.
std::string TokenAddress(std::string_view token) {
  while (!token.empty()) {
    const std::size_t at = token.find('@');
    const std::string_view part = token.substr(0, at);
    if (IsWholeAddress(part)) return std::string(part);
    if (at == std::string_view::npos) break;
    token.remove_prefix(at + 1);
  }
  return {};
}

void FinishMsgid(OriginSearch& search) {
  search.readingMsgid = false;
  search.msgidAddress = TokenAddress(search.msgidToken);
}

// Where the last origin marker at a line start begins; npos when there is none. Every marker
// holds its "*" at the same place, so the search goes back from one "*" to the one before it.
std::size_t LastOriginMarker(std::string_view text) {
  std::size_t end = text.size();
  while (end > 1) {
    const void* star = memrchr(text.data() + 1, '*', end - 1);
    if (star == nullptr) return std::string_view::npos;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(star) - text.data()) - 1;
    if ((at == 0 || IsLineEnd(text[at - 1])) &&
        text.substr(at, kOriginMarker.size()) == kOriginMarker) {
      return at;
    }
    end = at + 1;
  }
  return std::string_view::npos;
}

// The parentheses rule over the text after the origin marker, read in runs: the first "(address)"
// followed by padding only up to a line end or the end of the text; the text inside is the text
// after the last "(" before the ")", up to 64 characters on one line. Empty when there is none.
std::string_view ParenthesisedAddress(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  for (;;) {
    const auto* open =
        static_cast<const char*>(std::memchr(p, '(', static_cast<std::size_t>(end - p)));
    if (open == nullptr) return {};
    const char* inside = open + 1;
    const char* q = inside;
    for (;;) {
      while (q < end && static_cast<std::size_t>(q - inside) < kLongestKept && *q != '(' &&
             *q != ')' && !IsLineEnd(*q)) {
        ++q;
      }
      if (q == end) return {};
      if (*q != '(') break;
      inside = ++q;  // a later "(" starts the text inside again
    }
    p = q + 1;
    if (*q != ')') continue;  // a line end, or too long: look for the next "("
    const std::string_view address =
        TrimBlanks(std::string_view(inside, static_cast<std::size_t>(q - inside)));
    if (!IsWholeAddress(address)) continue;
    while (p < end && IsPadding(*p)) ++p;
    if (p == end || IsLineEnd(*p)) return address;
    // Something follows the ")": the search goes on from that character.
  }
}

}  // namespace

void StartOriginSearch(OriginSearch& search) {
  search = OriginSearch();
}

void FeedOriginText(OriginSearch& search, std::string_view text) {
  for (const char c : text) {
    if (search.readingMsgid) {
      if (EndsMsgid(c) || search.msgidToken.size() >= kLongestKept) {
        FinishMsgid(search);
      } else {
        search.msgidToken += c;
      }
    }
    if (!search.msgidSeen) {
      if (c == kMsgidMarker[search.msgidMatched]) {
        if (++search.msgidMatched == kMsgidMarker.size()) {
          search.msgidSeen = true;
          search.readingMsgid = true;
        }
      } else {
        search.msgidMatched = c == kMsgidMarker[0] ? 1 : 0;
      }
    }

    if (search.afterOrigin) FeedParen(search, c);

    if (search.originMatched > 0 || search.atLineStart) {
      if (c == kOriginMarker[search.originMatched]) {
        if (++search.originMatched == kOriginMarker.size()) {
          // A later origin line wins: the search starts again after it.
          search.originMatched = 0;
          search.afterOrigin = true;
          search.paren = OriginSearch::Paren::kSeekOpen;
          search.originAddress.clear();
        }
      } else {
        search.originMatched = 0;
      }
    }
    search.atLineStart = IsLineEnd(c);
  }
}

void EndOriginText(OriginSearch& search) {
  if (search.readingMsgid) FinishMsgid(search);
  if (search.afterOrigin && search.paren == OriginSearch::Paren::kAfterClose) {
    AcceptCandidate(search);
  }
}

void SearchWholeOriginText(OriginSearch& search, std::string_view text) {
  search.msgidAddress.clear();
  search.wholeText = text;
  search.whole = true;
  const std::size_t marker = LastOriginMarker(text);
  search.originAddress.assign(
      marker == std::string_view::npos
          ? std::string_view()
          : ParenthesisedAddress(text.substr(marker + kOriginMarker.size())));
}

std::string MsgidAddress(std::string_view text) {
  const std::size_t marker = text.find(kMsgidMarker);
  if (marker == std::string_view::npos) return {};
  std::string_view token = text.substr(marker + kMsgidMarker.size(), kLongestKept);
  std::size_t end = 0;
  while (end < token.size() && !EndsMsgid(token[end])) ++end;
  return TokenAddress(token.substr(0, end));
}

bool FindOriginAddress(const OriginSearch& search, const char* finalBlock, PersonRecord& person,
                       std::int64_t maxZone, RunCounters& counters) {
  const auto accepted = [&](const std::string& address) {
    if (address.empty()) return false;
    if (!ZoneAccepted(address, maxZone)) {
      ++counters.badZone;
      return false;
    }
    StoreFixed(person.address, address);
    ++counters.withAddress;
    return true;
  };
  if (accepted(search.originAddress)) return true;
  if (accepted(search.whole ? MsgidAddress(search.wholeText) : search.msgidAddress)) return true;
  return FindAddress(finalBlock, person, maxZone, counters);
}
