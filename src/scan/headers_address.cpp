#include "scan/headers_address.h"

#include "system/console.h"
#include "text/fido_address.h"

std::string_view FidoNetAddress(std::string_view senderNetAddr) {
  const std::string_view address = senderNetAddr.substr(0, senderNetAddr.find('@'));
  return IsWholeAddress(address) ? address : std::string_view();
}

bool FindHeadersAddress(HeadersFile& headers, std::uint64_t headerOffset,
                        const OriginSearch& search, const char* finalBlock, PersonRecord& person,
                        std::int64_t maxZone, RunCounters& counters) {
  const std::string recorded = SenderNetAddrAt(headers, headerOffset);
  const std::string_view address = FidoNetAddress(recorded);
  if (!address.empty()) {
    if (ZoneAccepted(address, maxZone)) {
      StoreFixed(person.address, address);
      ++counters.withAddress;
      ConsoleMark('.');
      return true;
    }
    ++counters.badZone;
  }
  return FindOriginAddress(search, finalBlock, person, maxZone, counters);
}
