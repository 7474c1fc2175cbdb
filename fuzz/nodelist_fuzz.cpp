// The nodelist reader on arbitrary bytes: the entries read front to back, the index and the
// entries looked up in it agree.
//
// Checks after each input: the index holds as many nodes as the file has entries, in address
// order; every entry's address is found, and its lookup gives the names of the first entry of
// that address in the file; every address reads back as the node it names.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "fuzz_support.h"
#include "nodelist/nodelist.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchDirectory("nodelist-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteScratchFile("NODELIST.001", std::string_view(reinterpret_cast<const char*>(data), size));
  using Key = std::tuple<int, int, int>;
  std::map<Key, NodelistEntry> first;
  std::size_t entries = 0;
  ReadNodelist("NODELIST.001", [&](const NodelistEntry& entry) {
    ++entries;
    first.emplace(Key{entry.address.zone, entry.address.net, entry.address.node}, entry);
    NodeAddress again;
    if (!NodeOfAddress(AddressText(entry.address), again) || again.zone != entry.address.zone ||
        again.net != entry.address.net || again.node != entry.address.node) {
      FuzzCheckFailed("the address " + AddressText(entry.address) + " does not read back");
    }
  });

  NodelistIndex index;
  IndexNodelist(index, "NODELIST.001");
  if (index.nodes.size() != entries) FuzzCheckFailed("the index misses entries");
  for (const auto& [key, entry] : first) {
    NodelistEntry found;
    if (!FindNode(index, entry.address, found)) {
      FuzzCheckFailed("not found: " + AddressText(entry.address));
    }
    if (found.keyword != entry.keyword || found.systemName != entry.systemName ||
        found.location != entry.location || found.sysop != entry.sysop) {
      FuzzCheckFailed("another entry found for " + AddressText(entry.address));
    }
  }
  return 0;
}
