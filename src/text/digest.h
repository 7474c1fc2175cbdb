// A fixed-size digest of a text: xxHash's 128-bit XXH3, fed in pieces.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

constexpr std::size_t kDigestSize = 16;

// The digest's bytes, high half first, so that comparing the bytes compares the digests.
struct Digest {
  unsigned char bytes[kDigestSize] = {};
};

// Eight bytes as one number of the same order.
inline std::uint64_t BigEndianNumber(const unsigned char* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  value = __builtin_bswap64(value);
#endif
  return value;
}

// The digest's first or second eight bytes as one number of the same order.
inline std::uint64_t DigestHigh(const Digest& digest) {
  return BigEndianNumber(digest.bytes);
}
inline std::uint64_t DigestLow(const Digest& digest) {
  return BigEndianNumber(digest.bytes + 8);
}

inline bool operator==(const Digest& a, const Digest& b) {
  return std::memcmp(a.bytes, b.bytes, kDigestSize) == 0;
}
inline bool operator!=(const Digest& a, const Digest& b) {
  return !(a == b);
}
// The order of the bytes, taken eight at a time.
inline bool operator<(const Digest& a, const Digest& b) {
  const std::uint64_t highA = DigestHigh(a);
  const std::uint64_t highB = DigestHigh(b);
  return highA != highB ? highA < highB : DigestLow(a) < DigestLow(b);
}

// A digest being made; the library's state is kept in place, so no allocation is needed.
struct DigestMaker {
  alignas(64) unsigned char state[640];
};

void StartDigest(DigestMaker& maker);
void FeedDigest(DigestMaker& maker, std::string_view bytes);
Digest EndDigest(const DigestMaker& maker);

// The digest of one text.
Digest DigestOf(std::string_view bytes);

// A 64-bit checksum of bytes (XXH3), different for every seed: a part of a file checked with its
// place in the file as the seed cannot pass for another part.
std::uint64_t Checksum(std::string_view bytes, std::uint64_t seed = 0);
