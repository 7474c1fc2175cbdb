#include "scan/address_finder.h"

#include <cstring>

#include "scan/header_fields.h"
#include "text/text_number.h"

namespace {

const char* SkipDigits(const char* p, const char* end) {
  while (p < end && IsDigit(*p)) ++p;
  return p;
}

std::string_view Between(const char* begin, const char* end) {
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace

std::string_view SearchAddress(std::string_view text, std::int64_t maxZone, std::int64_t& badZone) {
  // Only a ":" can complete a zone, so the search jumps from one ":" to the next. `from` is where
  // nothing is being collected: every failed attempt gives up on the character that failed it, so
  // the digits of a zone never reach back before it.
  const char* from = text.data();
  const char* const end = from + text.size();
  for (;;) {
    const auto* colon =
        static_cast<const char*>(std::memchr(from, ':', static_cast<std::size_t>(end - from)));
    if (colon == nullptr) return {};
    const char* zone = colon;
    while (zone > from && IsDigit(zone[-1])) --zone;
    from = colon + 1;
    if (zone == colon) continue;
    if (maxZone > 0 && ZoneAbove(Between(zone, colon), maxZone)) {
      ++badZone;
      continue;
    }
    const char* net = colon + 1;
    const char* p = SkipDigits(net, end);
    if (p == end) return {};
    if (p == net || *p != '/') {
      from = p + 1;
      continue;
    }
    const char* node = p + 1;
    p = SkipDigits(node, end);
    if (p == end) return {};
    if (p == node) {
      from = p + 1;
      continue;
    }
    if (*p != '.') return Between(zone, p);
    // Never an address with a trailing full stop.
    const char* point = p + 1;
    if (point == end) return {};
    if (!IsDigit(*point)) return Between(zone, p);
    p = SkipDigits(point, end);
    if (p == end) return {};
    return Between(zone, p);
  }
}

bool FindAddress(const char* finalBlock, PersonRecord& person, std::int64_t maxZone,
                 RunCounters& counters) {
  const std::string_view address =
      SearchAddress(std::string_view(finalBlock, kBlockSize), maxZone, counters.badZone);
  if (address.empty()) {
    ++counters.withoutAddress;
    return false;
  }
  StoreFixed(person.address, address);
  ++counters.withAddress;
  return true;
}
