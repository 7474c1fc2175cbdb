// The packet's message file, read in 128-byte blocks through a large window of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scan/message_header.h"
#include "system/files.h"

struct MessageFile {
  OpenFile file;
  std::string path;
  std::uint64_t size = 0;      // bytes in the file
  std::uint64_t position = 0;  // where the next block begins
  // The window of the file in memory: mapped, or read into the buffer where mapping fails.
  MappedWindow mapped;
  std::string buffer;
  const char* window = nullptr;
  std::uint64_t windowStart = 0;
  std::size_t windowLength = 0;
  char padded[kBlockSize] = {};
  const char* block = padded;      // the current block: 128 bytes
  bool endReached = false;         // the latest read got fewer than 128 bytes
  std::uint64_t prefetchedTo = 0;  // the processor has been asked for the bytes up to here
};

// Opens the file; stops the run when it is not a regular file of the user running the program.
void OpenMessageFile(MessageFile& messages, const std::string& path);

// The next 128 bytes as the current block, filled out with NUL bytes past the end of the file.
void ReadBlock(MessageFile& messages);

// Reads up to `count` blocks (at least one) as ReadBlock would, as many as lie whole one after
// another in the window, and returns them as one piece of text; the current block is the last.
std::string_view ReadBlockRun(MessageFile& messages, std::int64_t count);

// Asks the processor to fetch the next few kilobytes of the file into its cache while the current
// message is worked on, so the scan does not wait for memory at each header and final block.
void PrefetchAhead(MessageFile& messages);

// Reads `count` blocks one after another, as many calls of ReadBlock would: the current block and
// endReached are those of the last one. Blocks before the last are passed over without being read,
// so a count far beyond the end of the file costs nothing.
void ReadBlocks(MessageFile& messages, std::int64_t count);
