#include "text/fido_address.h"

#include "text/text_number.h"

namespace {

// The digits at the front of the text, which moves past them.
std::string_view TakeDigits(std::string_view& text) {
  std::size_t i = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  const std::string_view digits = text.substr(0, i);
  text.remove_prefix(i);
  return digits;
}

// Digits and then the character, at the front of the text.
bool TakePart(std::string_view& text, char after, std::string_view& digits) {
  digits = TakeDigits(text);
  if (digits.empty() || text.empty() || text.front() != after) return false;
  text.remove_prefix(1);
  return true;
}

bool Read32(std::string_view digits, std::uint32_t& number) {
  std::uint64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return false;
  }
  number = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

bool SplitAddress(std::string_view text, AddressParts& parts) {
  AddressParts read;
  if (!TakePart(text, ':', read.zone) || !TakePart(text, '/', read.net)) return false;
  read.node = TakeDigits(text);
  if (read.node.empty()) return false;
  if (!text.empty()) {
    if (text.front() != '.') return false;
    text.remove_prefix(1);
    read.point = TakeDigits(text);
    if (read.point.empty() || !text.empty()) return false;
  }
  parts = read;
  return true;
}

bool IsWholeAddress(std::string_view text) {
  AddressParts parts;
  return SplitAddress(text, parts);
}

bool ZoneAbove(std::string_view digits, std::int64_t maxZone) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 18) return true;
  std::int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value > maxZone;
}

bool ZoneAccepted(std::string_view address, std::int64_t maxZone) {
  return maxZone <= 0 || !ZoneAbove(address.substr(0, address.find(':')), maxZone);
}

bool ReadFidoAddress(std::string_view text, FidoAddress& address) {
  AddressParts parts;
  FidoAddress read;
  if (!SplitAddress(text, parts) || !Read32(parts.zone, read.zone) ||
      !Read32(parts.net, read.net) || !Read32(parts.node, read.node) ||
      !Read32(parts.point, read.point)) {
    return false;
  }
  address = read;
  return true;
}

std::string AddressText(const FidoAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}

bool SameAddress(const FidoAddress& a, const FidoAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

bool AddressBefore(const FidoAddress& a, const FidoAddress& b) {
  if (a.zone != b.zone) return a.zone < b.zone;
  if (a.net != b.net) return a.net < b.net;
  if (a.node != b.node) return a.node < b.node;
  return a.point < b.point;
}
