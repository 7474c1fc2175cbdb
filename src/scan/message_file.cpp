#include "scan/message_file.h"

#include <cstring>

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

void OpenMessageFile(MessageFile& messages, const std::string& path) {
  messages.path = path;
  messages.file = OpenOrCreateForReading(path);
  messages.size = FileSize(messages.file);
  messages.position = 0;
  messages.buffer.assign(kBufferSize, '\0');
  messages.bufferStart = 0;
  messages.filled = 0;
  messages.endReached = false;
}

void ReadBlock(MessageFile& messages) {
  const std::uint64_t start = messages.position;
  messages.position += kBlockSize;
  std::uint64_t bufferEnd = messages.bufferStart + messages.filled;
  if (start < messages.bufferStart || start + kBlockSize > bufferEnd) {
    if (start >= messages.size) {
      std::memset(messages.padded, 0, kBlockSize);
      messages.block = messages.padded;
      messages.endReached = true;
      return;
    }
    messages.bufferStart = start;
    messages.filled = 0;
    // Fill the buffer, or up to the end of the file.
    while (messages.filled < messages.buffer.size()) {
      const std::size_t got =
          ReadSome(messages.file, messages.buffer.data() + messages.filled,
                   messages.buffer.size() - messages.filled,
                   static_cast<off_t>(start + messages.filled), messages.path);
      if (got == 0) break;
      messages.filled += got;
    }
    bufferEnd = messages.bufferStart + messages.filled;
  }
  const std::size_t offset = static_cast<std::size_t>(start - messages.bufferStart);
  if (start + kBlockSize <= bufferEnd) {
    messages.block = messages.buffer.data() + offset;
    messages.endReached = false;
    return;
  }
  const std::size_t available = start < bufferEnd ? static_cast<std::size_t>(bufferEnd - start) : 0;
  std::memcpy(messages.padded, messages.buffer.data() + offset, available);
  std::memset(messages.padded + available, 0, kBlockSize - available);
  messages.block = messages.padded;
  messages.endReached = true;
}

void ReadBlocks(MessageFile& messages, std::int64_t count) {
  if (count <= 0) return;
  const auto passedOver = static_cast<std::uint64_t>(count - 1);
  const std::uint64_t blocksLeft =
      messages.position < messages.size ? (messages.size - messages.position) / kBlockSize + 1 : 0;
  messages.position =
      passedOver >= blocksLeft ? messages.size : messages.position + passedOver * kBlockSize;
  ReadBlock(messages);
}
