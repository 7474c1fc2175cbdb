// A read in parts, by several threads, against one read: the same bytes, and the same count where
// the file ends early.
#include "system/files.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_support.h"

namespace {

TEST(ReadInParts, GivesWhatOneReadGives) {
  TempDir dir;
  std::mt19937 random(7);
  std::string bytes(3 * 1024 * 1024 + 77, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  WriteFileBytes(dir / "words", bytes);
  OpenFile file;
  ASSERT_EQ(OpenForReading(dir / "words", file), SystemError::kNone);
  struct Case {
    std::size_t size;
    std::uint64_t offset;
    std::size_t parts;
  };
  // Whole, from an offset, past the end (a short read), and with more parts than bytes.
  const Case cases[] = {{bytes.size(), 0, 1},
                        {bytes.size(), 0, 8},
                        {bytes.size() - 64, 64, 3},
                        {bytes.size(), 1000, 5},
                        {5, 2, 8},
                        {0, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " at " + std::to_string(c.offset) + " in " +
                 std::to_string(c.parts));
    std::string one(c.size, '\0');
    std::size_t oneGot = 0;
    ASSERT_EQ(ReadFull(file, one.data(), c.size, c.offset, oneGot), SystemError::kNone);
    std::string parts(c.size, '\0');
    std::size_t partsGot = 0;
    ASSERT_EQ(ReadFullInParts(file, parts.data(), c.size, c.offset, c.parts, partsGot),
              SystemError::kNone);
    EXPECT_EQ(partsGot, oneGot);
    EXPECT_EQ(parts.substr(0, partsGot), one.substr(0, oneGot));
  }
}

}  // namespace
