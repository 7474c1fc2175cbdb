/*
 * Serves a file as consecutive 128-byte blocks, keeping one window of at most 1 MiB in memory.
 * OpenMessageFile comes first; after it ReadBlockRun and ReadBlocks both go through ReadBlock,
 * which advances the shared position and moves the window when a block starts outside it. The
 * current block points into that window, or into the padded array at the end of the file, so a
 * pointer or view must be used before a later read replaces what lies there.
 */
#include "scan/message_file.h"

#include <cstring>

#include "system/stop.h"

namespace {

// A multiple of the block size and of the page size, so no block lies across two windows; small
// enough to keep the memory of the scan small.
constexpr std::size_t kWindowSize = 1 << 20;
constexpr std::uint64_t kPrefetchDistance = 16 * 1024;
constexpr std::uint64_t kCacheLine = 64;

// Rounds the start down to a whole window, so byte 1048704 gives a window starting at 1048576.
// Mapping is tried first; the buffer is filled only when that fails.
void MoveWindow(MessageFile& messages, std::uint64_t start) {
  messages.windowStart = start / kWindowSize * kWindowSize;
  const std::uint64_t left = messages.size - messages.windowStart;
  messages.windowLength = left < kWindowSize ? static_cast<std::size_t>(left) : kWindowSize;
  if (MapWindow(messages.file, messages.windowStart, messages.windowLength, messages.mapped)) {
    messages.window = messages.mapped.data;
    return;
  }
  messages.buffer.resize(kWindowSize);
  std::size_t filled = 0;
  while (filled < messages.windowLength) {
    const std::size_t got =
        ReadSome(messages.file, messages.buffer.data() + filled, messages.windowLength - filled,
                 static_cast<std::int64_t>(messages.windowStart + filled), messages.path);
    // The file gave less than its recorded size: the window shrinks to what arrived, and ReadBlock
    // pads the rest.
    if (got == 0) break;
    filled += got;
  }
  messages.windowLength = filled;
  messages.window = messages.buffer.data();
}

}  // namespace

void OpenMessageFile(MessageFile& messages, const std::string& path) {
  messages.path = path;
  // Only the regular file this run put there is read: not a link, a FIFO or another user's file.
  std::string failure;
  std::string reason;
  messages.file = OpenOwnFile(path, failure, reason);
  if (messages.file.fd < 0) {
    StopWithFailure(failure, path + " (" + reason + ", not the file this run extracted)");
  }
  messages.size = FileSize(messages.file);
  messages.position = 0;
  // No window yet, which makes the first ReadBlock load one.
  messages.window = nullptr;
  messages.windowStart = 0;
  messages.windowLength = 0;
  messages.endReached = false;
}

void ReadBlock(MessageFile& messages) {
  const std::uint64_t start = messages.position;
  messages.position += kBlockSize;
  std::size_t available = 0;
  std::size_t offset = 0;
  if (start < messages.size) {
    if (messages.window == nullptr || start < messages.windowStart ||
        start >= messages.windowStart + messages.windowLength) {
      MoveWindow(messages, start);
    }
    offset = static_cast<std::size_t>(start - messages.windowStart);
    // After a short read the offset can lie past the window's end; available then stays 0 and the
    // block is all NUL.
    if (offset < messages.windowLength) available = messages.windowLength - offset;
  }
  if (available >= kBlockSize) {
    messages.block = messages.window + offset;
    messages.endReached = false;
    return;
  }
  // With 300 bytes in the file, the block at 256 gets 44 bytes and 84 NULs.
  if (available > 0) std::memcpy(messages.padded, messages.window + offset, available);
  std::memset(messages.padded + available, 0, kBlockSize - available);
  messages.block = messages.padded;
  messages.endReached = true;
}

std::string_view ReadBlockRun(MessageFile& messages, std::int64_t count) {
  ReadBlock(messages);
  const char* const first = messages.block;
  // A padded block lies outside the window, so nothing can follow it in one piece.
  if (messages.endReached || count <= 1) return std::string_view(first, kBlockSize);
  // The first block lies whole in the window, so the position is within it.
  const std::uint64_t windowEnd = messages.windowStart + messages.windowLength;
  // After the first block of a full window the position is 128 bytes in, leaving room for 8191
  // more.
  std::uint64_t more = (windowEnd - messages.position) / kBlockSize;
  if (more > static_cast<std::uint64_t>(count - 1)) more = static_cast<std::uint64_t>(count - 1);
  messages.position += more * kBlockSize;
  messages.block = first + more * kBlockSize;
  return std::string_view(first, static_cast<std::size_t>(more + 1) * kBlockSize);
}

void PrefetchAhead(MessageFile& messages) {
  if (messages.window == nullptr) return;
  const std::uint64_t windowEnd = messages.windowStart + messages.windowLength;
  // Starting from the earlier mark avoids asking twice for the same bytes.
  std::uint64_t from = messages.prefetchedTo;
  if (from < messages.position) from = messages.position;
  if (from < messages.windowStart) from = messages.windowStart;
  std::uint64_t to = messages.position + kPrefetchDistance;
  if (to > windowEnd) to = windowEnd;
  for (; from < to; from += kCacheLine)
    __builtin_prefetch(messages.window + (from - messages.windowStart));
  messages.prefetchedTo = from;
}

void ReadBlocks(MessageFile& messages, std::int64_t count) {
  if (count <= 0) return;
  const auto passedOver = static_cast<std::uint64_t>(count - 1);
  // The extra one stands for the partial or empty block at the end: 300 bytes from position 0 give
  // 3. Passing over that many or more goes straight to the file's end, which also keeps a huge
  // count from overflowing the multiplication.
  const std::uint64_t blocksLeft =
      messages.position < messages.size ? (messages.size - messages.position) / kBlockSize + 1 : 0;
  messages.position =
      passedOver >= blocksLeft ? messages.size : messages.position + passedOver * kBlockSize;
  ReadBlock(messages);
}
