// The packet's message file, read in 128-byte blocks through a window: a buffer the file is read
// into, used again and again, so that the bytes stay in the processor's cache while they are
// looked at. Each thread that reads the messages ahead of the scan has one of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scan/message_header.h"
#include "system/files.h"

struct MessageFile {
  OpenFile file;
  std::string path;
  std::uint64_t size = 0;        // bytes in the file
  std::uint64_t position = 0;    // where the next block begins
  std::string buffer;            // the window: the bytes of the file from windowStart on
  const char* window = nullptr;  // the window's first byte, in `buffer`
  std::uint64_t windowStart = 0;
  std::size_t windowLength = 0;
  char padded[kBlockSize] = {};
  const char* block = padded;  // the current block: 128 bytes
  bool endReached = false;     // the latest read got fewer than 128 bytes
};

// Opens the file; stops the run when it is not a regular file of the user running the program.
void OpenMessageFile(MessageFile& messages, const std::string& path);

// The next 128 bytes as the current block, filled out with NUL bytes past the end of the file.
void ReadBlock(MessageFile& messages);

// Reads up to `count` blocks (at least one) as ReadBlock would and returns them as one piece of
// text; the current block is the last. A run of up to kRunBlocks blocks comes whole, up to the end
// of the file; a longer one comes in pieces.
constexpr std::int64_t kRunBlocks = 512;
std::string_view ReadBlockRun(MessageFile& messages, std::int64_t count);

// Makes the next block the one that begins at `position`.
void MoveToBlock(MessageFile& messages, std::uint64_t position);

// Reads `count` blocks one after another, as many calls of ReadBlock would: the current block and
// endReached are those of the last one. Blocks before the last are passed over without being read,
// so a count far beyond the end of the file costs nothing.
void ReadBlocks(MessageFile& messages, std::int64_t count);
