#include "ledger/digest_file.h"

#include <algorithm>
#include <cstring>

#include "system/stop.h"
#include "text/failure_text.h"

namespace {

// 256 identities are 4 KiB, one page: a lookup reads one page, and the index holds one number for
// each, 2 bytes of memory for every 256 bytes of file.
constexpr std::uint64_t kGroup = 256;

Digest DigestAt(const char* bytes) {
  Digest digest;
  std::memcpy(digest.bytes, bytes, kDigestSize);
  return digest;
}

// Reads the group's identities into `scratch`; false when the file ends before they do.
bool ReadGroup(const DigestFile& digests, std::uint64_t group, std::string& scratch) {
  const std::uint64_t from = group * kGroup;
  const std::uint64_t count = std::min(kGroup, digests.count - from);
  scratch.resize(static_cast<std::size_t>(count * kDigestSize));
  std::size_t got = 0;
  StopIfFailed(ReadFull(*digests.file, scratch.data(), scratch.size(),
                        digests.first + from * kDigestSize, got),
               digests.path);
  return got == scratch.size();
}

bool InGroup(const DigestFile& digests, std::uint64_t group, const Digest& digest,
             std::string& scratch) {
  if (!ReadGroup(digests, group, scratch)) return false;
  const std::uint64_t count = scratch.size() / kDigestSize;
  std::uint64_t low = 0;
  std::uint64_t high = count;
  while (low < high) {
    const std::uint64_t middle = (low + high) / 2;
    const int order = std::memcmp(scratch.data() + middle * kDigestSize, digest.bytes, kDigestSize);
    if (order == 0) return true;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return false;
}

}  // namespace

void StartDigestReader(DigestReader& reader, const DigestFile& digests, std::size_t bufferBytes) {
  reader.file = digests.file;
  reader.path = &digests.path;
  reader.offset = digests.first;
  reader.left = digests.count;
  reader.buffer.resize(std::max(bufferBytes / kDigestSize, std::size_t{1}) * kDigestSize);
  reader.position = 0;
  reader.filled = 0;
}

bool NextDigest(DigestReader& reader, Digest& digest) {
  if (reader.position + kDigestSize > reader.filled) {
    if (reader.left == 0) return false;
    const std::uint64_t wanted =
        std::min<std::uint64_t>(reader.left, reader.buffer.size() / kDigestSize);
    const auto size = static_cast<std::size_t>(wanted * kDigestSize);
    std::size_t got = 0;
    StopIfFailed(ReadFull(*reader.file, reader.buffer.data(), size, reader.offset, got),
                 *reader.path);
    if (got < size) StopWithFailure(FailureText(SystemError::kInputPastEnd), *reader.path);
    reader.offset += size;
    reader.left -= wanted;
    reader.position = 0;
    reader.filled = size;
  }
  digest = DigestAt(reader.buffer.data() + reader.position);
  reader.position += kDigestSize;
  return true;
}

void IndexDigest(DigestFile& digests, std::uint64_t number, const Digest& digest) {
  if (number % kGroup == 0) digests.index.push_back(DigestHigh(digest));
}

bool InDigestFile(const DigestFile& digests, const Digest& digest, std::string& scratch) {
  if (digests.count == 0) return false;
  const std::uint64_t high = DigestHigh(digest);
  // The groups whose first identity's high half is not above the one looked for, from the last
  // that begins below it: equal high halves may run over a group's start.
  auto group = std::lower_bound(digests.index.begin(), digests.index.end(), high);
  if (group != digests.index.begin()) --group;
  for (; group != digests.index.end() && *group <= high; ++group) {
    if (InGroup(digests, static_cast<std::uint64_t>(group - digests.index.begin()), digest,
                scratch)) {
      return true;
    }
  }
  return false;
}

std::uint64_t FirstAtOrAbove(const DigestFile& digests, std::uint64_t high, std::string& scratch) {
  // The groups before the first that begins at or above it begin below it: the place is in the
  // last of them, or is that group's first.
  const auto above = std::lower_bound(digests.index.begin(), digests.index.end(), high);
  const auto groupAbove = static_cast<std::uint64_t>(above - digests.index.begin());
  if (groupAbove == 0) return 0;
  if (!ReadGroup(digests, groupAbove - 1, scratch)) {
    StopWithFailure(FailureText(SystemError::kInputPastEnd), digests.path);
  }
  const std::uint64_t from = (groupAbove - 1) * kGroup;
  std::uint64_t low = 0;
  std::uint64_t past = scratch.size() / kDigestSize;
  while (low < past) {
    const std::uint64_t middle = (low + past) / 2;
    if (DigestHigh(DigestAt(scratch.data() + middle * kDigestSize)) < high) {
      low = middle + 1;
    } else {
      past = middle;
    }
  }
  return from + low;
}

DigestFile DigestsFrom(const DigestFile& digests, std::uint64_t place) {
  return DigestFile{
      digests.file, digests.path, digests.first + place * kDigestSize, digests.count - place, {}};
}
