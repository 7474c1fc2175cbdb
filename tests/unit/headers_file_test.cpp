#include "scan/headers_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "headers_reference.h"
#include "test_support.h"

namespace {

std::vector<std::string> Lookups(const std::string& file, const std::vector<std::uint64_t>& at) {
  TempDir dir;
  WriteFileBytes(dir / "HEADERS.DAT", file);
  HeadersFile headers;
  OpenHeadersFile(headers, dir / "HEADERS.DAT");
  std::vector<std::string> found;
  for (const std::uint64_t offset : at) found.push_back(SenderNetAddrAt(headers, offset));
  return found;
}

struct HeadersCase {
  const char* what;
  std::string file;
  std::vector<std::string> expected;  // for the offsets 0x80, 0x100, 0x180
};

TEST(HeadersFile, SectionsMetInOrder) {
  const std::vector<HeadersCase> cases = {
      {"plain",
       "[80]\r\nSender: A\r\nSenderNetAddr: 1:2/3\r\n[100]\r\nSenderNetAddr: 4:5/6\r\n",
       {"1:2/3", "4:5/6", ""}},
      {"line ends LF, CR and none at the end",
       "[80]\nSenderNetAddr: 1:2/3\r[180]\rSenderNetAddr:x",
       {"1:2/3", "", "x"}},
      {"hex in upper case, zeros in front, blanks in the brackets",
       "[ 0080 ]\nsenderNETaddr=a\n[1 00]\n"
       "SenderNetAddr: b\n[180] trailing words\nSenderNetAddr:\tc d \t\n",
       {"a", "", "c d"}},
      {"the first key wins; keys outside a section count for none",
       "SenderNetAddr: 0\n[80]\nSenderNetAddr: 1\nSenderNetAddr: 2\n",
       {"1", "", ""}},
      {"a damaged section name ends the section before it",
       "[80]\n[zz]\nSenderNetAddr: 1\n[100\nSenderNetAddr: 2\n[100]\nSenderNetAddrX: 3\n",
       {"", "", ""}},
      {"out of order: a lower offset after a higher one is passed over",
       "[100]\nSenderNetAddr: 2\n[80]\nSenderNetAddr: 1\n[180]\nSenderNetAddr: 3\n",
       {"", "2", "3"}},
      {"a second section of one offset is passed over",
       "[80]\nSenderNetAddr: 1\n[80]\nSenderNetAddr: 9\n[100]\nSenderNetAddr: 2\n",
       {"1", "2", ""}},
      {"an offset that is no header",
       "[81]\nSenderNetAddr: 1\n[100]\nSenderNetAddr: 2\n",
       {"", "2", ""}},
      {"a Ctrl-Z ends a line", "[80]\nSenderNetAddr: 1:2/3\x1a", {"1:2/3", "", ""}},
      {"lines over 1024 bytes are damage",
       "[80]\nSenderNetAddr: " + std::string(1010, 'a') + "\n[100]\n" + std::string(5000, ' ') +
           "SenderNetAddr: 2\n[" + std::string(1030, '0') + "180]\nSenderNetAddr: 3\n",
       {"", "2", ""}},
  };
  for (const HeadersCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lookups(c.file, {0x80, 0x100, 0x180}), c.expected);
    EXPECT_EQ(headers_reference::Lookups(headers_reference::Sections(c.file, kLongestHeadersLine),
                                         {0x80, 0x100, 0x180}),
              c.expected);
  }
}

TEST(HeadersFile, NoFileHoldsNoSection) {
  HeadersFile headers;
  OpenHeadersFile(headers, "/nonexistent/HEADERS.DAT");
  EXPECT_EQ(SenderNetAddrAt(headers, 0x80), "");
}

// Files of random lines, larger than the reader's buffer, read both ways.
TEST(HeadersFile, AgreesWithThePlainReading) {
  std::mt19937 random(20);
  const std::vector<std::string> pieces = {
      "[80]",          "[100]",         "[180]", "[200]", "[ff]",  "[Zz]", "[",  "]",
      "SenderNetAddr", "sendernetaddr", ":",     "=",     " ",     "\t",   "\r", "\n",
      "\r\n",          "\x1a",          "1:2/3", "HUB/A", "From:", "x"};
  for (int round = 0; round < 40; ++round) {
    std::string file;
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 200000)(random);
    while (file.size() < length) {
      const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, pieces.size())(random);
      file += pick == pieces.size() ? std::string(random() % 3000, 'y') : pieces[pick];
    }
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t offset = 0x80; offset <= 0x200;
         offset += random() % 2 == 0 ? 0x80U : 0x40U) {
      offsets.push_back(offset);
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(Lookups(file, offsets),
              headers_reference::Lookups(headers_reference::Sections(file, kLongestHeadersLine),
                                         offsets));
  }
}

// A read that fails partway (here a descriptor that may only write, put in after the first
// buffer) is a warning: what was read counts, the rest of the file is none, and the run goes on.
TEST(HeadersFile, AReadErrorIsAWarning) {
  TempDir dir;
  const std::string path = dir / "HEADERS.DAT";
  WriteFileBytes(path, "[80]\r\nSenderNetAddr: 1:2/3\r\n" + std::string(100000, ';') +
                           "\r\n[100]\r\nSenderNetAddr: 4:5/6\r\n");
  HeadersFile headers;
  OpenHeadersFile(headers, path);
  headers.file = OpenFile(open(path.c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_GE(headers.file.fd, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(SenderNetAddrAt(headers, 0x80), "1:2/3");
  EXPECT_EQ(SenderNetAddrAt(headers, 0x100), "");
  EXPECT_EQ(SenderNetAddrAt(headers, 0x180), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestran: warning: " + path +
                " is not read further (Path/File access error): the addresses come from the "
                "message texts\n");
}

}  // namespace
