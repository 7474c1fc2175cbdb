// A file of message identities in ascending order, read in place: through a buffer from start to
// end, or one group at a time for a lookup, found through a small index in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/files.h"
#include "text/digest.h"

// The identities of a file, from the byte `first` on.
struct DigestFile {
  const OpenFile* file = nullptr;
  std::string path;  // named in failure messages
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  std::vector<std::uint64_t> index;  // the high half of every group's first identity
};

// Reads a digest file's identities in order.
struct DigestReader {
  const OpenFile* file = nullptr;
  const std::string* path = nullptr;
  std::uint64_t offset = 0;  // where the bytes after the buffer begin
  std::uint64_t left = 0;    // identities not yet read into the buffer
  std::string buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
};

// Small, since the commit reads every run of a large packet at once.
constexpr std::size_t kDigestReadBuffer = 16 * 1024;
// Starts reading through a buffer of that many bytes (whole identities, one at least).
void StartDigestReader(DigestReader& reader, const DigestFile& digests,
                       std::size_t bufferBytes = kDigestReadBuffer);
// The next identity; false after the last.
bool NextDigest(DigestReader& reader, Digest& digest);

// Adds the identity to the file's index when it begins a group; `number` counts from 0.
void IndexDigest(DigestFile& digests, std::uint64_t number, const Digest& digest);
// The place (from 0) of the file's first identity whose high half is not below `high`, or its count
// when there is none; reads one group.
std::uint64_t FirstAtOrAbove(const DigestFile& digests, std::uint64_t high, std::string& scratch);
// The file's identities from the place on.
DigestFile DigestsFrom(const DigestFile& digests, std::uint64_t place);
// True when the file holds the identity; reads one group, seldom two.
bool InDigestFile(const DigestFile& digests, const Digest& digest, std::string& scratch);
