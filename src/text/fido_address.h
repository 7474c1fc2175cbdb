// The FidoNet address zone:net/node or zone:net/node.point: its form, its numbers, its text and
// its order, for every part of the program that reads or writes one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The digits of each part of an address text; `point` is empty when the address has none.
struct AddressParts {
  std::string_view zone;
  std::string_view net;
  std::string_view node;
  std::string_view point;
};

// Splits a text that is digits ":" digits "/" digits, with "." digits or nothing after them, and
// nothing else; false for any other text. The digits may be of any number.
bool SplitAddress(std::string_view text, AddressParts& parts);

// True when the whole text is such an address.
bool IsWholeAddress(std::string_view text);

// True when the zone's digits, read as a number of any size, are above maxZone.
bool ZoneAbove(std::string_view digits, std::int64_t maxZone);
// True when maxZone (above 0; 0 or below is no limit) accepts the zone of the address.
bool ZoneAccepted(std::string_view address, std::int64_t maxZone);

// An address as numbers; no point is point 0.
struct FidoAddress {
  std::uint32_t zone = 0;
  std::uint32_t net = 0;
  std::uint32_t node = 0;
  std::uint32_t point = 0;
};

// Reads a whole address whose numbers each fit 32 bits; false for any other text.
bool ReadFidoAddress(std::string_view text, FidoAddress& address);
// zone:net/node, with ".point" only when the point is not 0: the form the mail readers write.
std::string AddressText(const FidoAddress& address);

bool SameAddress(const FidoAddress& a, const FidoAddress& b);
// Zone, then net, node and point, each as a number.
bool AddressBefore(const FidoAddress& a, const FidoAddress& b);
