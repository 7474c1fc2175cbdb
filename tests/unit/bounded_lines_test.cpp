// The bounded line reader of HEADERS.DAT and the nodelist: line ends, the longest line kept, the
// leading blanks rule, Ctrl-Z and the offsets, through buffers small enough that every line
// crosses one.
#include "text/bounded_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/files.h"
#include "test_support.h"

namespace {

struct Case {
  std::string file;
  LengthRule rule;
  std::vector<std::string> lines;  // each as "offset:text", with "!" after the text when too long
};

const std::vector<Case> kCases = {
    {"ab\r\ncd\nef", {4, false, false}, {"0:ab", "3:", "4:cd", "7:ef"}},
    {"abcde\nabcd\n", {4, false, false}, {"0:abcd!", "6:abcd"}},
    {"  \tabcd\n  abcdef\n", {4, true, false}, {"0:abcd", "8:abcd!"}},
    {"  \tabcd\n", {4, false, false}, {"0:  \ta!"}},
    {"ab\x1a"
     "cd\n",
     {4, false, false},
     {"0:ab", "3:cd"}},
    {"ab\x1a"
     "cd\n",
     {4, false, true},
     {"0:ab"}},
    {"abcdefghijklmnopqrstuvwxyz\x1a"
     "cd",
     {4, false, true},
     {"0:abcd!"}},
    {"", {4, false, false}, {}},
    {"\n", {4, false, false}, {"0:"}},
};

TEST(BoundedLines, KeepTheLongestLineAndTellWhereEachBegins) {
  for (const std::size_t bufferSize : {std::size_t{3}, std::size_t{5}, std::size_t{64}}) {
    for (const Case& c : kCases) {
      TempDir dir;
      WriteFileBytes(dir / "lines", c.file);
      OpenFile file;
      ASSERT_EQ(OpenForReading(dir / "lines", file), SystemError::kNone);
      BoundedLines lines;
      StartBoundedLines(lines, file, bufferSize, c.rule);
      std::vector<std::string> read;
      while (NextBoundedLine(lines)) {
        read.push_back(std::to_string(lines.offset) + ":" + lines.line +
                       (lines.tooLong ? "!" : ""));
      }
      EXPECT_EQ(read, c.lines) << c.file << " through a buffer of " << bufferSize;
    }
  }
}

// A read that fails ends the lines and says how, for the caller to decide: HEADERS.DAT is then read
// no further, with a warning, and the nodelist stops the run.
TEST(BoundedLines, AFailedReadEndsTheLinesWithItsError) {
  TempDir dir;
  WriteFileBytes(dir / "lines", "ab\ncd\n");
  const OpenFile file(open((dir / "lines").c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_GE(file.fd, 0);
  BoundedLines lines;
  StartBoundedLines(lines, file, 64, LengthRule{4, false, false});
  EXPECT_FALSE(NextBoundedLine(lines));
  EXPECT_EQ(lines.error, SystemError::kAccessError);
  EXPECT_FALSE(NextBoundedLine(lines));
}

}  // namespace
