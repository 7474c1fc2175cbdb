// The shared text helpers: StartsWith, reading numbers from texts, the two number forms and the
// line reader of text files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "system/files.h"
#include "system/stop.h"
#include "test_support.h"
#include "text/line_reader.h"
#include "text/number_forms.h"
#include "text/starts_with.h"
#include "text/text_number.h"
#include "text_file_reader.h"

namespace {

constexpr std::int64_t kMost64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int32_t kMost32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kLeast32 = std::numeric_limits<std::int32_t>::min();

TEST(StartsWith, Table) {
  struct Case {
    std::string text;
    std::string prefix;
    bool expected;
  };
  const Case cases[] = {
      {"", "", false},  // an empty text starts with nothing, not even the empty prefix
      {"", "A", false},
      {"A", "", true},
      {"ABC", "AB", true},
      {"ABC", "ABC", true},
      {"AB", "ABC", false},
      {"abc", "AB", false},  // byte for byte: no case folding
      {"QWKPATH=\"X\"", "QWKPATH=", true},
      {" QWKPATH=", "QWKPATH=", false},
      {"\xE9tude", "\xE9", true},
      {std::string("A\0B", 3), std::string("A\0", 2), true},
      {std::string("A\0B", 3), std::string("A\0C", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\" prefix \"" + c.prefix + "\"");
    EXPECT_EQ(StartsWith(c.text, c.prefix), c.expected);
  }
}

TEST(TextToNumber, Table) {
  struct Case {
    std::string text;
    double expected;
  };
  const Case cases[] = {
      // Blanks, tabs, CR and LF are skipped anywhere, between the characters of a number too.
      {"12", 12},
      {" 1 2", 12},
      {" 1 2  ", 12},
      {"\t1\r2\n3", 123},
      {"- 3", -3},
      {"1 . 5", 1.5},
      {"1 E 2", 100},
      // Sign and fraction.
      {"+7", 7},
      {"-3    ", -3},
      {"3.25", 3.25},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      // Exponents: E or D, either case, with their own sign; an exponent without digits is ignored.
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D3", 1000},
      {"1d3", 1000},
      {"2.5E-1", 0.25},
      {"1E+2", 100},
      {"1E", 1},
      {"1E-", 1},
      {"1Ex", 1},
      // Long runs of digits are read exactly as far as a double holds them.
      {"123456789012345", 123456789012345.0},
      {"-999999999999999", -999999999999999.0},
      {"1234567890123456", 1234567890123456.0},
      {"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6", 1234567890123456.0},
      {"12345678901234567890", 12345678901234567890.0},
      // Reading stops at the first other character; no digits give 0.
      {"+-3", 0},
      {"-+3", 0},
      {"--3", 0},
      {"12abc", 12},
      {"12abc ", 12},
      {"1,000", 1},
      {"1-2", 1},
      {"1.2.3", 1.2},
      {"", 0},
      {"      ", 0},
      {"abc", 0},
      {"-", 0},
      {"+", 0},
      {".", 0},
      {"-.", 0},
      {"E5", 0},
      {"x12", 0},
      // "&" makes a whole number: "&H" hexadecimal, otherwise octal; no blanks skipped after "&".
      {"&H1F", 31},
      {"&h1f", 31},
      {"&HfF", 255},
      {"  &H10", 16},
      {"&17", 15},
      {"&O17", 15},
      {"&o17", 15},
      {"&178", 15},
      {"&8", 0},
      {"&", 0},
      {"&H", 0},
      {"&HG1", 0},
      {"&H 1", 0},
      {"& 17", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.expected);
  }
}

TEST(TextToNumber, HugeValuesAreNotCutShort) {
  EXPECT_DOUBLE_EQ(TextToNumber("123456789012345678901234567890"), 1.2345678901234568e29);
  EXPECT_TRUE(std::isinf(TextToNumber("1E400")));
  EXPECT_DOUBLE_EQ(TextToNumber("1E-400"), 0);
}

TEST(RoundHalfEven, Table) {
  struct Case {
    double value;
    std::int64_t expected;
  };
  const Case cases[] = {
      {0, 0},
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {-3.5, -4},
      {2.4, 2},
      {2.6, 3},
      {-2.6, -3},
      {7.6, 8},
      {1e18, 1000000000000000000},
      {1e19, kMost64},
      {-1e19, kLeast64},
      {9.3e18, kMost64},
      {-9.3e18, kLeast64},
      {HUGE_VAL, kMost64},
      {-HUGE_VAL, kLeast64},
      {std::nan(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.value));
    EXPECT_EQ(RoundHalfEven(c.value), c.expected);
  }
}

TEST(RoundHalfEven32, SaturatesAtThe32BitEnds) {
  EXPECT_EQ(RoundHalfEven32(2.5), 2);
  EXPECT_EQ(RoundHalfEven32(-3.5), -4);
  EXPECT_EQ(RoundHalfEven32(2147483647.0), kMost32);
  EXPECT_EQ(RoundHalfEven32(2147483648.0), kMost32);
  EXPECT_EQ(RoundHalfEven32(3e9), kMost32);
  EXPECT_EQ(RoundHalfEven32(-2147483648.0), kLeast32);
  EXPECT_EQ(RoundHalfEven32(-3e9), kLeast32);
  EXPECT_EQ(RoundHalfEven32(HUGE_VAL), kMost32);
  EXPECT_EQ(RoundHalfEven32(std::nan("")), 0);
}

TEST(TextToWhole, Table) {
  struct Case {
    std::string text;
    std::int64_t expected;
  };
  const Case cases[] = {
      {" 1 2  ", 12},
      {"12abc ", 12},
      {"-3    ", -3},
      {"      ", 0},
      {"2.5", 2},
      {"3.5", 4},
      {"-2.5", -2},
      {"7.6", 8},
      {"&HFFFF", 65535},
      {"99999999999999999999", kMost64},
      {"-99999999999999999999", kLeast64},
      {"1E400", kMost64},
      {"-1D400", kLeast64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(TextToWhole(c.text), c.expected);
  }
}

TEST(NumberForms, ConsoleAndPlain) {
  EXPECT_EQ(ConsoleNumber(std::int64_t{12}), " 12 ");
  EXPECT_EQ(ConsoleNumber(std::int64_t{0}), " 0 ");
  EXPECT_EQ(ConsoleNumber(std::int64_t{-3}), "-3 ");
  EXPECT_EQ(ConsoleNumber(kMost64), " 9223372036854775807 ");
  EXPECT_EQ(ConsoleNumber(kLeast64), "-9223372036854775808 ");
  EXPECT_EQ(ConsoleNumber(13.0), " 13 ");
  EXPECT_EQ(ConsoleNumber(0.0), " 0 ");
  EXPECT_EQ(ConsoleNumber(-1.0), "-1 ");
  EXPECT_EQ(ConsoleNumber(0.5), " 0.5 ");
  EXPECT_EQ(ConsoleNumber(-0.5), "-0.5 ");
  EXPECT_EQ(PlainNumber(12), "12");
  EXPECT_EQ(PlainNumber(0), "0");
  EXPECT_EQ(PlainNumber(-3), "-3");
  EXPECT_EQ(PlainNumber(kLeast64), "-9223372036854775808");
}

// Reads every line of a file holding the bytes, the way the program reads its text files.
std::vector<std::string> ReadLines(const std::string& bytes) {
  TextFileReader text(bytes);
  LineReader& reader = text.reader;
  std::vector<std::string> lines;
  while (!LinesEnded(reader)) {
    std::string line;
    ReadTextLine(reader, line);
    lines.push_back(line);
  }
  return lines;
}

std::string Bytes(const char* text, std::size_t size) {
  return std::string(text, size);
}

TEST(LineReader, Table) {
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"CR alone", "one\rtwo\r", {"one", "two"}},
      {"LF alone", "one\ntwo\n", {"one", "two"}},
      {"mixed ends", "a\rb\r\nc\nd", {"a", "b", "c", "d"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"CR CR", "a\r\rb", {"a", "", "b"}},
      {"last line without line end", "one\r\nlast", {"one", "last"}},
      {"NUL dropped", Bytes("a\0b\0\r\n\0c", 9), {"ab", "c"}},
      {"NUL only", Bytes("\0", 1), {""}},
      // A Ctrl-Z ends the file only where nothing but line ends and Ctrl-Z bytes follow it.
      {"Ctrl-Z at the very end", "ab\r\n\x1A", {"ab"}},
      {"Ctrl-Z right after the last line", "ab\x1A", {"ab"}},
      {"Ctrl-Z, line ends and more Ctrl-Z at the end", "ab\x1A\r\n\x1A\x1A\n\r", {"ab"}},
      {"Ctrl-Z alone", "\x1A", {}},
      {"Ctrl-Z inside a line",
       "ab\x1A"
       "cd\r\nef\r\n",
       {"ab\x1A"
        "cd",
        "ef"}},
      {"Ctrl-Z after a line end",
       "ab\r\n\x1A"
       "cd\r\n",
       {"ab",
        "\x1A"
        "cd"}},
      {"Ctrl-Z between CR and LF", "ab\r\x1A\ncd", {"ab", "\x1A", "cd"}},
      {"Ctrl-Z first",
       "\x1A"
       "ab\r\n",
       {"\x1A"
        "ab"}},
      {"a NUL after the Ctrl-Z is more than a line end", Bytes("ab\r\n\x1A\0", 6), {"ab", "\x1A"}},
      {"blanks and tabs kept", "  a\t \r\n", {"  a\t "}},
      {"high bytes kept", "\xE9\xFF\r\n", {"\xE9\xFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ReadLines(c.bytes), c.lines);
  }
}

TEST(LineReader, LongLinesAndBufferEdges) {
  // A line of 1 MB, longer than the reader's buffer, with NULs spread through it.
  std::string longLine(1 << 20, 'x');
  std::string withNuls = longLine;
  for (std::size_t i = 1000; i < withNuls.size(); i += 100000) withNuls[i] = '\0';
  std::string expectedLong = withNuls;
  expectedLong.erase(std::remove(expectedLong.begin(), expectedLong.end(), '\0'),
                     expectedLong.end());
  EXPECT_EQ(ReadLines(withNuls + "\r\nend"), (std::vector<std::string>{expectedLong, "end"}));
  EXPECT_EQ(ReadLines(longLine), (std::vector<std::string>{longLine}));

  // A CR LF, or a Ctrl-Z, that falls on any of the places where the reader refills its buffer.
  for (std::size_t size : {std::size_t{262142}, std::size_t{262143}, std::size_t{262144},
                           std::size_t{524287}, std::size_t{524288}}) {
    SCOPED_TRACE("line of " + std::to_string(size));
    const std::string line(size, 'a');
    EXPECT_EQ(ReadLines(line + "\r\nb\r\n"), (std::vector<std::string>{line, "b"}));
    EXPECT_EQ(ReadLines(line + "\rb"), (std::vector<std::string>{line, "b"}));
    EXPECT_EQ(ReadLines(line + "\x1A"
                               "b\r\n"),
              (std::vector<std::string>{line + "\x1A" + "b"}));
    EXPECT_EQ(ReadLines(line + "\x1A\r\n"), (std::vector<std::string>{line}));
    EXPECT_EQ(ReadLines(line + "\r\n\x1A"), (std::vector<std::string>{line}));
  }

  // What follows a Ctrl-Z is looked at up to the end of the file, far past the buffer: an ordinary
  // byte after 300,000 line ends keeps the Ctrl-Z and every line.
  const std::vector<std::string> lines = ReadLines("a\x1A" + std::string(300000, '\n') + "z");
  ASSERT_EQ(lines.size(), 300001U);
  EXPECT_EQ(lines.front(), "a\x1A");
  EXPECT_EQ(lines[150000], "");
  EXPECT_EQ(lines.back(), "z");
  EXPECT_EQ(ReadLines("a\x1A" + std::string(300000, '\n')), (std::vector<std::string>{"a"}));
}

TEST(LineReader, ReadingPastTheEndStops) {
  for (const std::string& bytes : {std::string(), std::string("one\r\n"), std::string("one"),
                                   std::string("one\r\n\x1A"
                                               "two"),
                                   std::string("one\r\n\x1A\r\n")}) {
    SCOPED_TRACE("file \"" + bytes + "\"");
    TextFileReader text(bytes, "short.txt");
    LineReader& reader = text.reader;
    std::string line;
    while (!LinesEnded(reader)) ReadTextLine(reader, line);
    try {
      ReadTextLine(reader, line);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_TRUE(StartsWith(stop.errorLine, "Input past end of file")) << stop.errorLine;
      EXPECT_NE(stop.exitStatus, 0);
    }
    EXPECT_TRUE(LinesEnded(reader));
  }
}

}  // namespace
