// The HEADERS.DAT reader on arbitrary bytes, compared with the plain reading of the whole file:
// the same SenderNetAddr for every offset asked for, in rising order as the scan asks.
//
// Input: one byte that picks which of 64 offsets (0, 0x40, ... 0xfc0, every one or every other)
// are asked for, then the bytes of HEADERS.DAT.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../tools/headers_reference.h"
#include "fuzz_support.h"
#include "scan/headers_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchDirectory("headers-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint64_t step = (data[0] & 1) != 0 ? 0x80 : 0x40;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  WriteScratchFile("HEADERS.DAT", file);
  std::vector<std::uint64_t> offsets;
  for (std::uint64_t offset = (data[0] >> 1) & 0x7f; offset < 0x1000; offset += step) {
    offsets.push_back(offset);
  }

  HeadersFile headers;
  OpenHeadersFile(headers, "HEADERS.DAT");
  const std::vector<std::string> expected =
      headers_reference::Lookups(headers_reference::Sections(file, kLongestHeadersLine), offsets);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::string found = SenderNetAddrAt(headers, offsets[i]);
    if (found.size() > kLongestHeadersLine) FuzzCheckFailed("a value longer than a line");
    if (found != expected[i]) {
      FuzzCheckFailed("offset " + std::to_string(offsets[i]) + ": read \"" + found +
                      "\", the plain reading gives \"" + expected[i] + "\"");
    }
  }
  return 0;
}
