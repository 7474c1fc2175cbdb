#include "text/digest.h"

#define XXH_STATIC_LINKING_ONLY  // the state's layout, so that it can live in DigestMaker
#include <xxhash.h>
#ifdef KESTRAN_XXHASH_DISPATCH
// The library's x86 functions that choose AVX2 or AVX-512 at run time where the processor has them
// (the plain ones use only what every x86-64 has); the hash is the same either way.
#include <xxh_x86dispatch.h>
#endif

namespace {

static_assert(sizeof(XXH3_state_t) <= sizeof(DigestMaker::state), "DigestMaker too small");
static_assert(alignof(XXH3_state_t) <= 64, "DigestMaker not aligned enough");

XXH3_state_t* StateOf(DigestMaker& maker) {
  return reinterpret_cast<XXH3_state_t*>(maker.state);
}

Digest FromHash(const XXH128_hash_t& hash) {
  XXH128_canonical_t canonical;  // big-endian, high half first
  XXH128_canonicalFromHash(&canonical, hash);
  Digest digest;
  std::memcpy(digest.bytes, canonical.digest, kDigestSize);
  return digest;
}

}  // namespace

void StartDigest(DigestMaker& maker) {
  XXH3_INITSTATE(StateOf(maker));
  XXH3_128bits_reset(StateOf(maker));
}

void FeedDigest(DigestMaker& maker, std::string_view bytes) {
  if (!bytes.empty()) XXH3_128bits_update(StateOf(maker), bytes.data(), bytes.size());
}

Digest EndDigest(const DigestMaker& maker) {
  return FromHash(XXH3_128bits_digest(reinterpret_cast<const XXH3_state_t*>(maker.state)));
}

Digest DigestOf(std::string_view bytes) {
  return FromHash(XXH3_128bits(bytes.data(), bytes.size()));
}

std::uint64_t Checksum(std::string_view bytes, std::uint64_t seed) {
  return XXH3_64bits_withSeed(bytes.data(), bytes.size(), seed);
}
