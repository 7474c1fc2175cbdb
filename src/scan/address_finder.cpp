#include "scan/address_finder.h"

#include "run/console.h"
#include "scan/header_fields.h"

namespace {

enum class State { kSeekZone, kZone, kNetStart, kNet, kNodeStart, kNode, kPointStart, kPoint };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ZoneAbove(std::string_view digits, std::int64_t maxZone) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 18) return true;
  std::int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value > maxZone;
}

std::string SearchAddress(std::string_view text, std::int64_t maxZone, std::int64_t& badZone) {
  State state = State::kSeekZone;
  std::string collected;
  auto fallBack = [&] {
    collected.clear();
    state = State::kSeekZone;
  };
  for (const char c : text) {
    const bool digit = IsDigit(c);
    switch (state) {
      case State::kSeekZone:
        if (digit) {
          collected += c;
          state = State::kZone;
        }
        break;
      case State::kZone:
        if (digit) {
          collected += c;
        } else if (c == ':' && !(maxZone > 0 && ZoneAbove(collected, maxZone))) {
          collected += c;
          state = State::kNetStart;
        } else {
          if (c == ':') ++badZone;
          fallBack();
        }
        break;
      case State::kNetStart:
      case State::kNodeStart:
        if (digit) {
          collected += c;
          state = state == State::kNetStart ? State::kNet : State::kNode;
        } else {
          fallBack();
        }
        break;
      case State::kNet:
        if (digit) {
          collected += c;
        } else if (c == '/') {
          collected += c;
          state = State::kNodeStart;
        } else {
          fallBack();
        }
        break;
      case State::kNode:
        if (digit) {
          collected += c;
        } else if (c == '.') {
          collected += c;
          state = State::kPointStart;
        } else {
          return collected;
        }
        break;
      case State::kPointStart:
        if (digit) {
          collected += c;
          state = State::kPoint;
        } else {
          collected.pop_back();  // never an address with a trailing full stop
          return collected;
        }
        break;
      case State::kPoint:
        if (!digit) return collected;
        collected += c;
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
