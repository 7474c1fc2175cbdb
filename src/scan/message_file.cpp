#include "scan/message_file.h"

#include <cstring>

#include "system/stop.h"
#include "text/failure_text.h"

namespace {

// Room for kRunBlocks blocks, so that a message's text of up to that many blocks lies whole in it;
// small enough to stay in the processor's cache.
constexpr std::size_t kWindowSize = kRunBlocks * kBlockSize;

// Makes the window begin at `start`: the bytes it already holds from there on are moved to its
// front, and the rest is read.
void MoveWindow(MessageFile& messages, std::uint64_t start) {
  const std::size_t size = kWindowSize;
  messages.buffer.resize(size);
  messages.window = messages.buffer.data();
  std::size_t filled = 0;
  const std::uint64_t windowEnd = messages.windowStart + messages.windowLength;
  if (start >= messages.windowStart && start < windowEnd) {
    filled = static_cast<std::size_t>(windowEnd - start);
    std::memmove(messages.buffer.data(), messages.buffer.data() + (start - messages.windowStart),
                 filled);
  }
  messages.windowStart = start;
  const std::uint64_t left = messages.size - start;
  const std::size_t wanted = left < size ? static_cast<std::size_t>(left) : size;
  std::size_t got = 0;
  StopIfFailed(ReadFull(messages.file, messages.buffer.data() + filled, wanted - filled,
                        start + filled, got),
               messages.path);
  messages.windowLength = filled + got;
}

}  // namespace

void OpenMessageFile(MessageFile& messages, const std::string& path) {
  messages.path = path;
  // Only the regular file this run put there is read: not a link, a FIFO or another user's file.
  OwnFileCheck check;
  messages.file = OpenOwnFile(path, check);
  if (messages.file.fd < 0) {
    StopWithFailure(FailureText(check),
                    path + " (" + ReasonText(check) + ", not the file this run extracted)");
  }
  messages.size = FileSize(messages.file);
  messages.position = 0;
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
    if (start < messages.windowStart ||
        start + kBlockSize > messages.windowStart + messages.windowLength) {
      MoveWindow(messages, start);
    }
    offset = static_cast<std::size_t>(start - messages.windowStart);
    if (offset < messages.windowLength) available = messages.windowLength - offset;
  }
  if (available >= kBlockSize) {
    messages.block = messages.window + offset;
    messages.endReached = false;
    return;
  }
  if (available > 0) std::memcpy(messages.padded, messages.window + offset, available);
  std::memset(messages.padded + available, 0, kBlockSize - available);
  messages.block = messages.padded;
  messages.endReached = true;
}

std::string_view ReadBlockRun(MessageFile& messages, std::int64_t count) {
  const std::uint64_t windowEnd = messages.windowStart + messages.windowLength;
  if (count > 1 && messages.position < messages.size &&
      messages.position + static_cast<std::uint64_t>(count) * kBlockSize > windowEnd &&
      count <= kRunBlocks) {
    MoveWindow(messages, messages.position);  // the whole run into the window
  }
  ReadBlock(messages);
  const char* const first = messages.block;
  if (messages.endReached || count <= 1) return std::string_view(first, kBlockSize);
  // The first block lies whole in the window, so the position is within it.
  std::uint64_t more =
      (messages.windowStart + messages.windowLength - messages.position) / kBlockSize;
  if (more > static_cast<std::uint64_t>(count - 1)) more = static_cast<std::uint64_t>(count - 1);
  messages.position += more * kBlockSize;
  messages.block = first + more * kBlockSize;
  return std::string_view(first, static_cast<std::size_t>(more + 1) * kBlockSize);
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

void MoveToBlock(MessageFile& messages, std::uint64_t position) {
  messages.position = position;
  messages.endReached = false;
}
