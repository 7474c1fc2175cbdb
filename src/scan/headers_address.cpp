#include "scan/headers_address.h"

#include "text/fido_address.h"

namespace {

// True when every number of the address fits the 16 bits a FidoNet number has.
bool NumbersFit(std::string_view address) {
  std::uint32_t number = 0;
  for (const char c : address) {
    if (c < '0' || c > '9') {
      number = 0;
      continue;
    }
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
    if (number > 0xFFFF) return false;
  }
  return true;
}

}  // namespace

std::string_view FidoNetAddress(std::string_view senderNetAddr) {
  const std::string_view address = senderNetAddr.substr(0, senderNetAddr.find('@'));
  // An address longer than the database's field would be cut there into another address.
  return IsWholeAddress(address) && address.size() <= kAddressWidth && NumbersFit(address)
             ? address
             : std::string_view();
}

bool HeadersAddress(HeadersFile& headers, std::uint64_t headerOffset, PersonRecord& person,
                    std::int64_t maxZone, std::int64_t& badZone) {
  const std::string recorded = SenderNetAddrAt(headers, headerOffset);
  const std::string_view address = FidoNetAddress(recorded);
  if (address.empty()) return false;
  if (!ZoneAccepted(address, maxZone)) {
    ++badZone;
    return false;
  }
  StoreFixed(person.address, address);
  return true;
}
