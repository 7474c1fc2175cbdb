#include "scan/origin_finder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "scan/address_finder.h"
#include "system/console.h"
#include "text/blanks_and_case.h"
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
bool EndsOrdinaryText(char c) {
  return IsLineEnd(c) || c == kMsgidMarker[0];
}

// The place, counting in memory order, of the first byte of the word that is not zero.
std::size_t FirstMarkedByte(std::uint64_t word) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<std::size_t>(__builtin_ctzll(word)) / 8;
#else
  return static_cast<std::size_t>(__builtin_clzll(word)) / 8;
#endif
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

void FinishMsgid(OriginSearch& search) {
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

bool ZoneAccepted(std::string_view address, std::int64_t maxZone) {
  return maxZone <= 0 || !ZoneAbove(address.substr(0, address.find(':')), maxZone);
}

}  // namespace

const char* SkipOrdinaryText(const char* p, const char* end) {
  // Sixteen places at a time. Most steps hold no line end and no ^A: every byte that, read as
  // signed, is 14 or more (all printable ASCII) is none, so one comparison passes over them. Other
  // steps compare each byte together with the byte after it; the results are read as two words
  // whose first non-zero byte is the first place that may start something.
  using Bytes = signed char __attribute__((vector_size(16)));
  constexpr std::size_t kStep = sizeof(Bytes);
  constexpr auto kEnd = static_cast<signed char>(kQwkLineEnd);
  constexpr auto kKludge = static_cast<signed char>(kMsgidMarker[0]);
  constexpr auto kBlank = static_cast<signed char>(kOriginMarker[0]);
  while (static_cast<std::size_t>(end - p) > kStep) {
    Bytes here;
    std::memcpy(&here, p, kStep);
    const auto low = here < 14;
    std::uint64_t words[2];
    static_assert(sizeof low == sizeof words);
    std::memcpy(words, &low, sizeof words);
    if ((words[0] | words[1]) == 0) {
      p += kStep;
      continue;
    }
    Bytes next;
    std::memcpy(&next, p + 1, kStep);
    const auto lineEnd = (here == kEnd) | (here == '\r') | (here == '\n');
    const auto nextEnds =
        (next == kEnd) | (next == '\r') | (next == '\n') | (next == kKludge) | (next == kBlank);
    const auto starts = (lineEnd & nextEnds) | (here == kKludge);
    std::memcpy(words, &starts, sizeof words);
    if (words[0] != 0) return p + FirstMarkedByte(words[0]);
    if (words[1] != 0) return p + 8 + FirstMarkedByte(words[1]);
    p += kStep;
  }
  for (; p < end; ++p) {
    if (*p == kMsgidMarker[0]) return p;
    if (IsLineEnd(*p) && (p + 1 == end || p[1] == kOriginMarker[0] || EndsOrdinaryText(p[1]))) {
      return p;
    }
  }
  return p;
}

bool IsWholeAddress(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i > start;
  };
  auto expect = [&](char c) {
    if (i < text.size() && text[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  if (!(digits() && expect(':') && digits() && expect('/') && digits())) return false;
  if (i == text.size()) return true;
  return expect('.') && digits() && i == text.size();
}

void StartOriginSearch(OriginSearch& search) {
  search = OriginSearch();
}

void FeedOriginText(OriginSearch& search, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In the middle of a line, with nothing begun, only a line end or a kludge's ^A can start
    // anything: the ordinary text up to one of them is passed over in one step.
    if (!search.atLineStart && search.originMatched == 0 && search.msgidMatched == 0 &&
        !search.readingMsgid &&
        (!search.afterOrigin || search.paren == OriginSearch::Paren::kFound)) {
      i = static_cast<std::size_t>(SkipOrdinaryText(text.data() + i, text.data() + text.size()) -
                                   text.data());
      if (i == text.size()) break;
    }
    // On the origin line, looking for "(" or inside the parentheses, the same holds for every
    // byte but "(" and ")": it is passed over, or kept as the text inside, in one step.
    if (search.afterOrigin && !search.atLineStart && search.originMatched == 0 &&
        search.msgidMatched == 0 && !search.readingMsgid) {
      const std::size_t from = i;
      if (search.paren == OriginSearch::Paren::kSeekOpen) {
        while (i < text.size() && text[i] != '(' && !EndsOrdinaryText(text[i])) ++i;
      } else if (search.paren == OriginSearch::Paren::kInside) {
        const std::size_t room = kLongestKept - std::min(kLongestKept, search.inside.size());
        while (i < text.size() && i - from < room && text[i] != '(' && text[i] != ')' &&
               !EndsOrdinaryText(text[i])) {
          ++i;
        }
        search.inside.append(text.data() + from, i - from);
      }
      if (i == text.size()) break;
    }
    const char c = text[i];
    if (search.readingMsgid) {
      if (c == ' ' || c == '\0' || IsLineEnd(c) || search.msgidToken.size() >= kLongestKept) {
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

bool FindOriginAddress(const OriginSearch& search, const char* finalBlock, PersonRecord& person,
                       std::int64_t maxZone, RunCounters& counters) {
  for (const std::string* address : {&search.originAddress, &search.msgidAddress}) {
    if (address->empty()) continue;
    if (!ZoneAccepted(*address, maxZone)) {
      ++counters.badZone;
      continue;
    }
    StoreFixed(person.address, *address);
    ++counters.withAddress;
    ConsoleMark('.');
    return true;
  }
  return FindAddress(finalBlock, person, maxZone, counters);
}
