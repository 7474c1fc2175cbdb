// The digests of the ledger: the library's published hash, whichever instructions it runs on, and
// the same however the bytes are fed.
#include "text/digest.h"

#include <gtest/gtest.h>
#include <xxhash.h>  // the portable functions, without the run-time choice of instructions

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "text/short_digest.h"

namespace {

std::string Hex(const Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : digest.bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// A ledger written once must match the digests of every later version: XXH3's 128-bit hash of no
// bytes, as xxHash publishes it, high half first.
TEST(Digest, IsXxh3Of128Bits) {
  EXPECT_EQ(Hex(DigestOf("")), "99aa06d3014798d86001c324468d497f");
}

// Texts of every length up to a few stripes and far beyond, whole and fed in random pieces, against
// the library's portable one-shot function.
TEST(Digest, AgreesWithThePortableHashWholeAndInPieces) {
  std::mt19937 random(2027);
  std::string text;
  for (std::size_t length = 0; length < 5000; length += 1 + length / 16) {
    text.resize(length);
    for (char& c : text) c = static_cast<char>(random());
    const XXH128_hash_t hash = XXH3_128bits(text.data(), text.size());
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    Digest expected;
    std::memcpy(expected.bytes, canonical.digest, kDigestSize);
    ASSERT_EQ(DigestOf(text), expected) << length;
    ASSERT_EQ(QuickDigestOf(text), expected) << length;
    DigestMaker maker;
    StartDigest(maker);
    for (std::size_t at = 0; at < length;) {
      const std::size_t piece = std::min<std::size_t>(length - at, random() % 300);
      FeedDigest(maker, std::string_view(text).substr(at, piece));
      at += piece;
    }
    ASSERT_EQ(EndDigest(maker), expected) << length;
  }
}

// The digest made in the program and the library's, at every length around where they part.
TEST(Digest, TheQuickDigestIsTheLibrarysAtEveryShortLength) {
  std::mt19937 random(240);
  std::string text;
  for (std::size_t length = 0; length <= 300; ++length) {
    text.resize(length);
    for (char& c : text) c = static_cast<char>(random());
    ASSERT_EQ(QuickDigestOf(text), DigestOf(text)) << length;
  }
}

}  // namespace
