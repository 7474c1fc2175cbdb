#include "text/short_digest.h"

#define XXH_INLINE_ALL  // the library's code in this file, under names of its own
#include <xxhash.h>

namespace {

// Up to this length XXH3 runs no vector code, so the library's choice of instructions gains
// nothing.
constexpr std::size_t kShortest = 240;

}  // namespace

Digest QuickDigestOf(std::string_view bytes) {
  if (bytes.size() > kShortest) return DigestOf(bytes);
  XXH128_canonical_t canonical;  // big-endian, high half first, as DigestOf gives it
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
  Digest digest;
  std::memcpy(digest.bytes, canonical.digest, kDigestSize);
  return digest;
}
