#include "ledger/seen_filter.h"

#include <algorithm>

#include "database/work_file_writer.h"
#include "ledger/ledger_bytes.h"
#include "ledger/ledger_files.h"
#include "system/worker_thread.h"

namespace {

constexpr std::string_view kFilterMagic = "KESTRAN SEEN FLT";
constexpr std::size_t kHeaderSize = 64;
constexpr std::uint64_t kWordsPerBlock = 8;  // 512 bits, one cache line
constexpr std::uint64_t kBlockBits = kWordsPerBlock * 64;
constexpr std::uint64_t kMinBlocks = 64;
constexpr std::uint64_t kPacketBitsPerIdentity = 16;
constexpr std::uint64_t kMaxPacketBlocks = (std::uint64_t{1} << 21) / (kWordsPerBlock * 8);
constexpr std::uint64_t kMaxGrownPacketBlocks = (std::uint64_t{1} << 24) / (kWordsPerBlock * 8);
constexpr std::uint64_t kLedgerBitsPerIdentity = 14;
constexpr std::uint64_t kLedgerSpareBits = std::uint64_t{1} << 16;
constexpr std::uint64_t kFewestBitsPerIdentity = 10;
constexpr int kBitsSet = 8;
// Words are saved in the machine's order: a filter from a machine of the other order is refused.
constexpr std::uint64_t kOrderMark = 0x0102030405060708;

// The identities are digests, evenly spread already: the block comes from the high half, seven
// bits within it from the low half and the eighth from the high half's lowest bits, nine each.
template <typename Visit>
bool ForEachBit(const SeenFilter& filter, const Digest& digest, Visit visit) {
  const std::uint64_t high = DigestHigh(digest);
  const auto block =
      static_cast<std::uint64_t>((static_cast<unsigned __int128>(high) * filter.blocks) >> 64);
  std::uint64_t bits = DigestLow(digest);
  for (int i = 0; i < kBitsSet; ++i, bits >>= 9) {
    const std::uint64_t bit = (i == kBitsSet - 1 ? high : bits) & 511;
    if (!visit(block * kWordsPerBlock + bit / 64, std::uint64_t{1} << (bit % 64))) return false;
  }
  return true;
}

void SizeFilter(SeenFilter& filter, std::uint64_t blocks) {
  filter.blocks = blocks;
  // The old words go first, so that a filter made again larger never takes the room of both.
  filter.words = decltype(filter.words)();
  filter.words.assign(blocks * kWordsPerBlock, 0);
  filter.added = 0;
}

// A thread for each 2 MiB of the file, up to eight.
std::size_t ReadParts(std::size_t size) {
  return std::min<std::size_t>({1 + size / (std::size_t{2} << 20), 8, UsableProcessors()});
}

}  // namespace

void SizePacketFilter(SeenFilter& filter, std::uint64_t expected) {
  std::uint64_t blocks = kMinBlocks;
  while (blocks < kMaxPacketBlocks && blocks * kBlockBits < expected * kPacketBitsPerIdentity) {
    blocks *= 2;
  }
  SizeFilter(filter, blocks);
}

bool PacketFilterHasRoom(const SeenFilter& filter, std::uint64_t more) {
  return filter.blocks >= kMaxGrownPacketBlocks ||
         (filter.added + more) * kPacketBitsPerIdentity <= filter.blocks * kBlockBits;
}

void GrowPacketFilter(SeenFilter& filter, std::uint64_t identities) {
  std::uint64_t blocks = filter.blocks < kMinBlocks ? kMinBlocks : filter.blocks;
  while (blocks < kMaxGrownPacketBlocks &&
         blocks * kBlockBits < 2 * identities * kPacketBitsPerIdentity) {
    blocks *= 2;
  }
  SizeFilter(filter, blocks);
}

void SizeLedgerFilter(SeenFilter& filter, std::uint64_t identities) {
  const std::uint64_t bits = identities * kLedgerBitsPerIdentity + kLedgerSpareBits;
  SizeFilter(filter, (bits + kBlockBits - 1) / kBlockBits);
}

bool FilterHasRoom(const SeenFilter& filter, std::uint64_t more) {
  return (filter.added + more) * kFewestBitsPerIdentity <= filter.blocks * kBlockBits;
}

void AddToSeenFilter(SeenFilter& filter, const Digest& digest) {
  SetSeenBits(filter, digest);
  ++filter.added;
}

void SetSeenBits(SeenFilter& filter, const Digest& digest) {
  ForEachBit(filter, digest, [&](std::uint64_t word, std::uint64_t mask) {
    filter.words[word] |= mask;
    return true;
  });
}

std::uint64_t SeenBlockOf(const SeenFilter& filter, std::uint64_t high) {
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(high) * filter.blocks) >> 64);
}

void SetSeenBitsShared(SeenFilter& filter, const Digest& digest) {
  ForEachBit(filter, digest, [&](std::uint64_t word, std::uint64_t mask) {
    __atomic_fetch_or(&filter.words[word], mask, __ATOMIC_RELAXED);
    return true;
  });
}

bool PerhapsSeen(const SeenFilter& filter, const Digest& digest) {
  if (filter.blocks == 0) return false;
  return ForEachBit(filter, digest, [&](std::uint64_t word, std::uint64_t mask) {
    return (filter.words[word] & mask) != 0;
  });
}

void PrefetchSeen(const SeenFilter& filter, const Digest& digest) {
  if (filter.blocks == 0) return;
  const auto block = static_cast<std::uint64_t>(
      (static_cast<unsigned __int128>(DigestHigh(digest)) * filter.blocks) >> 64);
  __builtin_prefetch(&filter.words[block * kWordsPerBlock]);
}

void SaveSeenFilter(const SeenFilter& filter, std::uint64_t tag, const std::string& path,
                    const std::string& displayPath, const std::string& permissionsFrom) {
  const std::string_view words(reinterpret_cast<const char*>(filter.words.data()),
                               filter.words.size() * 8);
  std::string header(kFilterMagic);
  PutNumber(header, tag, 8);
  PutNumber(header, filter.blocks, 8);
  PutNumber(header, filter.added, 8);
  PutNumber(header, Checksum(words), 8);
  PutNumber(header, kOrderMark, 8);
  PutNumber(header, Checksum(header), 8);
  WorkFile work;
  work.file = CreateFileBesideOrStop(path, work.path);
  WriteAllOrStop(work.file, header.data(), header.size(), displayPath);
  WriteAllOrStop(work.file, words.data(), words.size(), displayPath);
  CopyPermissionsOrStop(work.file, permissionsFrom, displayPath);
  // The old filter goes first: a file renamed over another is written to disk by the next flush
  // (ext4 does so, lest a crash leave the name empty), which made the manifest's flush wait 20 ms
  // for a filter of ten million identities that need not be on the disk at all. A run killed in
  // between finds no filter, and makes it again from the runs.
  RemoveQuietly(path);
  RenameOverOrStop(work.path, path);
  work.path.clear();
}

FilterLoad LoadSeenFilter(SeenFilter& filter, std::uint64_t tag, const std::string& path) {
  filter = SeenFilter();
  const OpenFile file = OpenIfOpens(path);
  if (file.fd < 0) {
    return KindOfEntry(path) == EntryKind::kNone ? FilterLoad::kMissing : FilterLoad::kNoFile;
  }
  if (KindOfOpenFile(file) != EntryKind::kRegular) return FilterLoad::kNoFile;
  char bytes[kHeaderSize];
  if (ReadFullOrStop(file, bytes, kHeaderSize, 0, path) < kHeaderSize) return FilterLoad::kDamaged;
  const std::string_view header(bytes, kHeaderSize);
  const std::uint64_t blocks = NumberAt(header, 24, 8);
  if (header.substr(0, kFilterMagic.size()) != kFilterMagic ||
      Checksum(header.substr(0, 56)) != NumberAt(header, 56, 8) ||
      NumberAt(header, 48, 8) != kOrderMark) {
    return FilterLoad::kDamaged;
  }
  if (NumberAt(header, 16, 8) != tag) return FilterLoad::kOtherTag;
  if (blocks == 0 || blocks > (std::uint64_t{1} << 40) ||
      FileSize(file) != kHeaderSize + blocks * kBlockBits / 8) {
    return FilterLoad::kDamaged;
  }
  // The words are read over memory not set first, by several threads: the page faults of ten
  // million identities' 17.5 MB cost more than the read.
  filter.blocks = blocks;
  filter.words.resize(blocks * kWordsPerBlock);
  filter.added = NumberAt(header, 32, 8);
  char* words = reinterpret_cast<char*>(filter.words.data());
  const std::size_t size = filter.words.size() * 8;
  std::size_t got = 0;
  StopIfFailed(ReadFullInParts(file, words, size, kHeaderSize, ReadParts(size), got), path);
  if (got < size || Checksum(std::string_view(words, size)) != NumberAt(header, 40, 8)) {
    filter = SeenFilter();
    return FilterLoad::kDamaged;
  }
  return FilterLoad::kLoaded;
}
