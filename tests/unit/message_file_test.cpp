// Reading the message file through its window: the blocks, the runs of blocks and the padding at
// the end are the file's bytes whatever the window's place.
#include "scan/message_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_support.h"

namespace {

TEST(MessageFile, RunsAndBlocksAreTheFilesBytesAcrossTheWindow) {
  TempDir dir;
  std::mt19937 random(5);
  // Longer than several windows, and not a whole number of blocks.
  std::string bytes(11 * kRunBlocks * kBlockSize + 77, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  WriteFileBytes(dir / "MESSAGES.DAT", bytes);
  // The file's bytes from `at` on as the blocks read them: NUL past the end.
  const auto expected = [&bytes](std::uint64_t at, std::size_t size) {
    std::string text(size, '\0');
    if (at < bytes.size()) bytes.copy(text.data(), size, static_cast<std::size_t>(at));
    return text;
  };
  for (int round = 0; round < 20; ++round) {
    MessageFile messages;
    OpenMessageFile(messages, dir / "MESSAGES.DAT");
    std::uint64_t at = 0;
    while (at <= bytes.size()) {
      const std::int64_t count = 1 + static_cast<std::int64_t>(random() % (kRunBlocks + 300));
      switch (random() % 4) {
        case 3: {
          // Back or on to any block, as the reading threads move to their batches.
          at = random() % (bytes.size() / kBlockSize + 1) * kBlockSize;
          MoveToBlock(messages, at);
          ASSERT_FALSE(messages.endReached);
          continue;
        }
        case 0: {
          ReadBlock(messages);
          ASSERT_EQ(std::string(messages.block, kBlockSize), expected(at, kBlockSize));
          at += kBlockSize;
          break;
        }
        case 1: {
          // A run comes whole when it is short enough and the file holds it.
          const std::string_view run = ReadBlockRun(messages, count);
          ASSERT_EQ(std::string(run), expected(at, run.size()));
          const std::uint64_t wholeBlocks = (bytes.size() - at) / kBlockSize;
          if (count <= kRunBlocks && static_cast<std::uint64_t>(count) <= wholeBlocks) {
            ASSERT_EQ(run.size(), static_cast<std::size_t>(count) * kBlockSize);
          }
          ASSERT_EQ(messages.block, run.data() + run.size() - kBlockSize);
          at += run.size();
          break;
        }
        default: {
          ReadBlocks(messages, count);
          at += static_cast<std::uint64_t>(count) * kBlockSize;
          if (at > bytes.size() + kBlockSize) at = bytes.size() + kBlockSize;
          ASSERT_EQ(std::string(messages.block, kBlockSize), expected(at - kBlockSize, kBlockSize));
          break;
        }
      }
      ASSERT_EQ(messages.endReached, at > bytes.size()) << at;
    }
  }
}

}  // namespace
