// Numbers in the ledger's files: little-endian, of fixed width, read back from any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline void PutNumber(std::string& bytes, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  }
}

inline std::uint64_t NumberAt(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Reads numbers and bytes from the front of a text, failing once without reading past its end.
struct ByteReader {
  std::string_view bytes;
  std::size_t at = 0;
  bool failed = false;

  std::uint64_t Number(std::size_t width) {
    if (failed || bytes.size() - at < width) {
      failed = true;
      return 0;
    }
    const std::uint64_t value = NumberAt(bytes, at, width);
    at += width;
    return value;
  }
  std::string_view Bytes(std::size_t size) {
    if (failed || bytes.size() - at < size) {
      failed = true;
      return {};
    }
    const std::string_view part = bytes.substr(at, size);
    at += size;
    return part;
  }
};
