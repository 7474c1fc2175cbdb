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

inline bool operator==(const Digest& a, const Digest& b) {
  return std::memcmp(a.bytes, b.bytes, kDigestSize) == 0;
}
inline bool operator!=(const Digest& a, const Digest& b) {
  return !(a == b);
}
inline bool operator<(const Digest& a, const Digest& b) {
  return std::memcmp(a.bytes, b.bytes, kDigestSize) < 0;
}

// The digest's first or second eight bytes as one number of the same order.
std::uint64_t DigestHigh(const Digest& digest);
std::uint64_t DigestLow(const Digest& digest);

// A digest being made; the library's state is kept in place, so no allocation is needed.
struct DigestMaker {
  alignas(64) unsigned char state[640];
};

void StartDigest(DigestMaker& maker);
void FeedDigest(DigestMaker& maker, std::string_view bytes);
Digest EndDigest(const DigestMaker& maker);

// The digest of one text.
Digest DigestOf(std::string_view bytes);
