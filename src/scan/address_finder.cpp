#include "scan/address_finder.h"

#include "system/console.h"
#include "scan/message_header.h"
#include "text/text_number.h"

namespace {

enum class State { kSeekZone, kZone, kNetStart, kNet, kNodeStart, kNode, kPointStart, kPoint };

}  // namespace

bool ZoneAbove(std::string_view digits, std::int64_t maxZone) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 18) return true;
  std::int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value > maxZone;
}

std::string SearchAddress(std::string_view text, std::int64_t maxZone, std::int64_t& badZone) {
  // What has been collected is always the run of characters from `start` up to the current one:
  // every step either takes the current character or starts afresh.
  State state = State::kSeekZone;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = IsDigit(c);
    switch (state) {
      case State::kSeekZone:
        if (digit) {
          start = i;
          state = State::kZone;
        }
        break;
      case State::kZone:
        if (digit) break;
        if (c == ':' && !(maxZone > 0 && ZoneAbove(text.substr(start, i - start), maxZone))) {
          state = State::kNetStart;
        } else {
          if (c == ':') ++badZone;
          state = State::kSeekZone;
        }
        break;
      case State::kNetStart:
      case State::kNodeStart:
        if (digit) {
          state = state == State::kNetStart ? State::kNet : State::kNode;
        } else {
          state = State::kSeekZone;
        }
        break;
      case State::kNet:
        if (digit) break;
        state = c == '/' ? State::kNodeStart : State::kSeekZone;
        break;
      case State::kNode:
        if (digit) break;
        if (c != '.') return std::string(text.substr(start, i - start));
        state = State::kPointStart;
        break;
      case State::kPointStart:
        // Never an address with a trailing full stop.
        if (!digit) return std::string(text.substr(start, i - 1 - start));
        state = State::kPoint;
        break;
      case State::kPoint:
        if (!digit) return std::string(text.substr(start, i - start));
        break;
    }
  }
  return {};
}

bool FindAddress(const char* finalBlock, PersonRecord& person, std::int64_t maxZone,
                 RunCounters& counters) {
  const std::string address =
      SearchAddress(std::string_view(finalBlock, kBlockSize), maxZone, counters.badZone);
  if (address.empty()) {
    ++counters.withoutAddress;
    ConsoleMark('?');
    return false;
  }
  StoreFixed(person.address, address);
  ++counters.withAddress;
  ConsoleMark('.');
  return true;
}
