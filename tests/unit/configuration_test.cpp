// Reading the significant lines of the configuration file and the user's quoted names.
#include "run/configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/files.h"
#include "test_support.h"
#include "text/line_reader.h"
#include "text_file_reader.h"

namespace {

// Every significant line of a file holding the bytes, as written and as reduced, and what
// NextConfigLine gives once they are used up (asked twice).
std::vector<ConfigLine> SignificantLines(const std::string& bytes, ConfigLine* afterEnd) {
  TextFileReader text(bytes, "KESTRAN.CFG");
  LineReader& reader = text.reader;
  std::size_t linesRead = 0;
  std::vector<ConfigLine> lines;
  for (int guard = 0; guard < 100; ++guard) {
    ConfigLine line = NextConfigLine(reader, &linesRead);
    if (line.reduced.empty()) {
      EXPECT_EQ(line.written, "");
      const ConfigLine again = NextConfigLine(reader, &linesRead);
      EXPECT_EQ(again.written, "");
      EXPECT_EQ(again.reduced, "");
      *afterEnd = line;
      break;
    }
    lines.push_back(line);
  }
  return lines;
}

// The line numbers count every physical line, comments and every kind of line end included, so a
// message can point at the line in any editor.
TEST(NextConfigLine, Table) {
  struct Line {
    std::string written;
    std::string reduced;
    std::size_t number;
  };
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"comments only", "; comment\r\n\r\n     \r\n* stars\r\n\"quoted\r\n1 digit\r\n", {}},
      {"trimmed and upper-cased",
       "  qwkPath=\"/home/Me/Qwk\"  \r\n",
       {{"qwkPath=\"/home/Me/Qwk\"", "QWKPATH=\"/HOME/ME/QWK\"", 1}}},
      {"a tab before the key makes a comment",
       "\tQWKPATH=\"X\"\r\nTWIT=\"A\"\r\n",
       {{"TWIT=\"A\"", "TWIT=\"A\"", 2}}},
      {"only blanks are trimmed",
       "MAXZONE=\"3\"\t\r\n",
       {{"MAXZONE=\"3\"\t", "MAXZONE=\"3\"\t", 1}}},
      {"letters only start a line",
       "@AT\r\n[BRACKET\r\n`GRAVE\r\n{BRACE\r\n\xC4KEY\r\nA\r\nz\r\n",
       {{"A", "A", 6}, {"z", "Z", 7}}},
      {"high bytes are not upper-cased",
       "twit=\"\xe4lg\"\r\n",
       {{"twit=\"\xe4lg\"", "TWIT=\"\xe4LG\"", 1}}},
      {"every kind of line end",
       "A=1\rB=2\r\nC=3\nD=4",
       {{"A=1", "A=1", 1}, {"B=2", "B=2", 2}, {"C=3", "C=3", 3}, {"D=4", "D=4", 4}}},
      {"empty lines of every kind are counted", "\r\r\n\n\n\r\nA=1\r\n", {{"A=1", "A=1", 6}}},
      {"Ctrl-Z ends the file",
       "A=1\r\n\x1A"
       "B=2\r\n",
       {{"A=1", "A=1", 1}}},
      {"NUL dropped", std::string("\0Q=1\r\n", 6), {{"Q=1", "Q=1", 1}}},
      {"comment after the last line", "A=1\r\n; end\r\n   ", {{"A=1", "A=1", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ConfigLine afterEnd{"x", "x", 9};
    const std::vector<ConfigLine> lines = SignificantLines(c.bytes, &afterEnd);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].written, c.lines[i].written);
      EXPECT_EQ(lines[i].reduced, c.lines[i].reduced);
      EXPECT_EQ(lines[i].number, c.lines[i].number);
    }
    EXPECT_EQ(afterEnd.written, "");
    EXPECT_EQ(afterEnd.reduced, "");
  }
}

TEST(ParseYourNames, Table) {
  struct Case {
    std::string text;
    std::vector<std::string> names;
  };
  std::string manyText;
  std::vector<std::string> manyNames;
  for (int i = 1; i <= 25; ++i) {
    manyText += "\"NAME " + std::to_string(i) + "\",";
    manyNames.push_back("NAME " + std::to_string(i));
  }
  const Case cases[] = {
      {"\"JOHN DOE\",\"JD\"", {"JOHN DOE", "JD"}},
      {"", {}},
      {"JOHN DOE", {}},          // no quote
      {"\"JOHN", {"JOHN"}},      // no closing quote
      {"\"JOHN\"\"", {"JOHN"}},  // a final quote begins no name
      {"\"", {}},
      {"\"\"", {""}},  // two quotes: an empty name
      {"\"\"\"\"", {"", ""}},
      {"\"A\"\"B\"", {"A", "B"}},
      {"\"A\" \"B", {"A", "B"}},
      {"X\"A\"Y\"B\"Z", {"A", "B"}},
      {"\"  JOHN  DOE \"", {"  JOHN  DOE "}},  // blanks inside the quotes stay
      {"\"A,B\"", {"A,B"}},
      {manyText, manyNames},  // more than 20 names are all kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text " + c.text);
    EXPECT_EQ(ParseYourNames(c.text), c.names);
  }
}

}  // namespace
