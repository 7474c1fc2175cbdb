#include "scan/message_file.h"

#include <cstring>

#include "system/stop.h"
#include "text/failure_text.h"

namespace {

// Room for kRunBlocks blocks, so that a message's text of up to that many blocks lies whole in it;
// small enough to stay in the processor's cache.
constexpr std::size_t kWindowSize = kRunBlocks * kBlockSize;

// The thread's parts: as long as the window at least, so that a run of kRunBlocks blocks lies whole
// in one part with the bytes carried over from the part before.
// Three: one filled while the scan is on the other two, 256 KiB in all with the room.
constexpr std::size_t kPartSize = kWindowSize;
constexpr std::size_t kParts = 3;

// Makes the window begin at `start`: the bytes it already holds from there on are moved to its
// front, and the rest is read.
void MovePlainWindow(MessageFile& messages, std::uint64_t start) {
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

// The same with the thread's parts, which come in the file's order (the scan only moves on): the
// window becomes the next part that reaches past `start`, the bytes of the window from `start` on
// copied into the room before it (mostly where they already lie: the end of the part before). At
// the file's end the window stays.
void MoveReadAheadWindow(MessageFile& messages, std::uint64_t start) {
  for (;;) {
    const FilledBuffer part = NextFilledBuffer(messages.reader);
    StopIfFailed(part.error, messages.path);
    if (part.length == 0) return;
    const std::uint64_t windowEnd = messages.windowStart + messages.windowLength;
    std::size_t carried = 0;
    if (start >= messages.windowStart && start < windowEnd) {
      // Less than a run of kRunBlocks blocks: the callers move the window only for what it lacks.
      carried = static_cast<std::size_t>(windowEnd - start);
      std::memmove(part.data - carried, messages.window + (start - messages.windowStart), carried);
    }
    messages.window = part.data - carried;
    messages.windowStart = part.offset - carried;
    messages.windowLength = carried + part.length;
    if (start < part.offset + part.length) return;
  }
}

void MoveWindow(MessageFile& messages, std::uint64_t start) {
  if (ReaderThreadRunning(messages.reader)) {
    MoveReadAheadWindow(messages, start);
  } else {
    MovePlainWindow(messages, start);
  }
}

}  // namespace

void OpenMessageFile(MessageFile& messages, const std::string& path, MessageReading reading) {
  EndReaderThread(messages.reader);
  messages.path = path;
  // Only the regular file this run put there is read: not a link, a FIFO or another user's file.
  std::string failure;
  std::string reason;
  OwnFileCheck check;
  messages.file = OpenOwnFile(path, check);
  if (messages.file.fd < 0) {
    StopWithFailure(FailureText(check),
                    path + " (" + ReasonText(check) + ", not the file this run extracted)");
  }
  messages.size = FileSize(messages.file);
  // A file the window holds whole is read at once. When no thread can be started, the file is
  // read plainly: only the speed is lost.
  if (reading == MessageReading::kReadAhead && messages.size > kWindowSize) {
    const SystemError started = StartReaderThread(messages.reader, messages.file, messages.size,
                                                  kPartSize, kParts, kWindowSize);
    if (started != SystemError::kNone) EndReaderThread(messages.reader);
  }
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
