// The header lines of a database: a save, the person count, the database reader and --check all
// pass over the same lines, so a database that a save reads one way is never looked up another.
#include "database/header_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/person_count.h"
#include "lookup/database_reader.h"
#include "test_support.h"

namespace {

const std::string kTitle = "Kestran by JNX v1.3:  file updated 10:00:00 01-01-1995";
const std::string kHeading =
    "ADDRESS           NAME                       DATE   TIME   MSGS  YOUR";
const std::string kPerson = "1:1/1             Adams, Alice             01-01-94 10:00     5      ";

struct Case {
  std::vector<std::string> lines;
  std::vector<std::size_t> personLines;  // the numbers of the lines that are no header lines
};

const std::vector<Case> kCases = {
    {{kTitle, "", kHeading, kPerson}, {4}},         {{kHeading, kPerson, ""}, {2, 3}},
    {{kTitle, kPerson, kHeading, kPerson}, {2, 4}}, {{kTitle, kTitle, kTitle, kPerson}, {4}},
    {{kTitle, kHeading, kHeading, kPerson}, {4}},   {{kTitle, kHeading, kPerson}, {3}},
    {{kPerson, kTitle, kHeading}, {1, 2, 3}},       {{kHeading, "", kTitle}, {2, 3}},
    {{kTitle, "", "", kHeading}, {3, 4}},
};

TEST(HeaderLines, TheSaveTheCountAndTheReaderPassOverTheSameLines) {
  for (const Case& c : kCases) {
    std::string file;
    std::vector<std::size_t> notHeader;
    HeaderLines header;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      file += c.lines[i] + "\r\n";
      if (!IsHeaderLine(header, c.lines[i])) notHeader.push_back(i + 1);
    }
    EXPECT_EQ(notHeader, c.personLines) << file;

    TempDir dir;
    WriteFileBytes(dir / "KESTRAN.TXT", file);
    EXPECT_EQ(CountPersonLines(dir / "KESTRAN.TXT"), static_cast<std::int64_t>(notHeader.size()))
        << file;
    // The reader passes over empty lines as well, naming them.
    std::vector<std::size_t> expected;
    for (const std::size_t number : notHeader) {
      if (!c.lines[number - 1].empty()) expected.push_back(number);
    }
    DatabaseReader reader;
    OpenDatabaseReader(reader, dir / "KESTRAN.TXT");
    std::vector<std::size_t> given;
    DatabaseEntry entry;
    while (NextPersonLine(reader, entry)) given.push_back(entry.lineNumber);
    EXPECT_EQ(given, expected) << file;
  }
}

}  // namespace
