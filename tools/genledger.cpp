// kestran-genledger: writes a ledger of counted messages that holds COUNT random identities and
// belongs to no database, for the benchmarks: a run whose database is missing uses it as it is.
// The identities come from std::mt19937_64, whose sequence the C++ standard fixes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kMaxCount = 100'000'000;  // 1.6 GB of identities, sorted in memory

struct Identity {
  std::uint64_t high;  // the identity's first eight bytes, as a big-endian number
  std::uint64_t low;
  bool operator<(const Identity& other) const {
    return high != other.high ? high < other.high : low < other.low;
  }
};

void PutBigEndian(std::uint64_t value, unsigned char* out) {
  for (int i = 7; i >= 0; --i, value >>= 8) out[i] = static_cast<unsigned char>(value & 0xff);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: kestran-genledger OUT COUNT [SEED]\n");
    return 2;
  }
  const std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
  const std::uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1995;
  if (count > kMaxCount) {
    std::fprintf(stderr, "kestran-genledger: at most %llu identities\n",
                 static_cast<unsigned long long>(kMaxCount));
    return 2;
  }
  std::mt19937_64 random(seed);
  std::vector<Identity> identities(count);
  for (Identity& identity : identities) identity = Identity{random(), random()};
  std::sort(identities.begin(), identities.end());
  identities.erase(std::unique(identities.begin(), identities.end(),
                               [](const Identity& a, const Identity& b) {
                                 return a.high == b.high && a.low == b.low;
                               }),
                   identities.end());

  // The header: the mark, no database's digest, "no database", the number of identities.
  unsigned char header[48] = {};
  std::memcpy(header, "KESTRAN SEEN v2\n", 16);
  for (std::size_t i = 0; i < 8; ++i) {
    header[40 + i] = static_cast<unsigned char>((identities.size() >> (8 * i)) & 0xff);
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fwrite(header, 1, sizeof header, out);
  std::vector<unsigned char> bytes(16 * 65536);
  for (std::size_t from = 0; from < identities.size(); from += 65536) {
    const std::size_t to = std::min(identities.size(), from + 65536);
    for (std::size_t i = from; i < to; ++i) {
      PutBigEndian(identities[i].high, &bytes[16 * (i - from)]);
      PutBigEndian(identities[i].low, &bytes[16 * (i - from) + 8]);
    }
    std::fwrite(bytes.data(), 16, to - from, out);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%s: %zu identities\n", argv[1], identities.size());
  return 0;
}
