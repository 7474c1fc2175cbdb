// ADDRESSFROM: the origin line as the source of addresses, checked on real echomail when it is
// here.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "expect_run.h"
#include "qwk_writer.h"
#include "test_support.h"

namespace {

const std::string kDerived = std::string(REAL_PACKETS_DIR) + "/derived/";

// Messages per address by the rule the packets' notes give: the last parenthesised address of the
// last " * Origin:" line, the line running up to SEEN-BY, a kludge or the end of the text.
std::map<std::string, long> TrueAddresses(const std::string& messagesDat) {
  std::map<std::string, long> counts;
  const std::regex address(R"(\((\d+:\d+/\d+(\.\d+)?)\))");
  std::size_t at = 128;
  while (at + 128 <= messagesDat.size()) {
    const long blocks = std::atol(messagesDat.substr(at + 116, 6).c_str());
    if (blocks <= 0) {
      at += 128;
      continue;
    }
    const std::size_t textLength = static_cast<std::size_t>(blocks - 1) * 128;
    const std::string text = messagesDat.substr(at + 128, textLength);
    at += textLength + 128;
    std::string origin = text.substr(text.rfind(" * Origin:"));
    for (const char* after : {"\xE3SEEN-BY", "\xE3\x01"})
      origin = origin.substr(0, origin.find(after));
    std::string last;
    for (std::sregex_iterator m(origin.begin(), origin.end(), address), end; m != end; ++m) {
      last = (*m)[1];
    }
    ++counts[last];
  }
  return counts;
}

// Messages per address as the database counts them.
std::map<std::string, long> DatabaseAddresses(const std::string& database) {
  std::map<std::string, long> counts;
  std::size_t start = 0;
  int line = 0;
  while (start < database.size()) {
    const std::size_t end = database.find("\r\n", start);
    const std::string text = database.substr(start, end - start);
    start = end + 2;
    if (++line <= 3) continue;
    std::string address = text.substr(0, 16);
    address.erase(address.find_last_not_of(' ') + 1);
    counts[address] += std::atol(text.substr(57, 6).c_str());
  }
  return counts;
}

TEST(AddressFromOrigin, EveryRealMessageGetsTheAddressOfItsOriginLine) {
  for (const char* packet : {"chainik-plain.qwk", "chainik-kludges.qwk"}) {
    SCOPED_TRACE(packet);
    if (!FileExists(kDerived + packet)) SKIP_OR_FAIL_IN_CI("no real packets here");
    if (RunShellIn("/", "command -v unzip") != 0) SKIP_OR_FAIL_IN_CI("unzip is not installed");
    TempDir dir;
    WriteFileBytes(dir / "ECHO.QWK", ReadFileBytes(kDerived + packet));
    WriteFileBytes(dir / "KESTRAN.CFG", "ADDRESSFROM=\"ORIGIN\"\n");
    ASSERT_EQ(
        RunShellIn(dir.path, "mkdir staged && cd staged && unzip -q ../ECHO.QWK MESSAGES.DAT"), 0);
    const std::map<std::string, long> expected =
        TrueAddresses(ReadFileBytes(dir / "staged/MESSAGES.DAT"));

    const RunResult result = RunKestranIn(dir.path, {"echo"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find(
                  "Found 1834 messages with addresses, 0 messages without  ( 100 % success )\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(DatabaseAddresses(ReadFileBytes(dir / "KESTRAN.TXT")), expected);
  }
}

TEST(AddressFromOrigin, LastBlockIsTheFirstAddressOfTheFinalBlock) {
  // A message whose origin line is cut by the block boundary, inside its address: the last-block
  // search finds the address-shaped text of the line that follows it in the final block.
  qwk::Message message;
  message.from = "IVAN PETROV";
  message.text =
      std::string(96, 'x') + "\n * Origin: A long BBS name (2:5020/400)\nOr write to 3:3/3\n";
  const std::string packet = qwk::BuildMessagesDat({message});
  // Without the setting, and with LASTBLOCK, the same last-block search.
  const std::pair<const char*, const char*> cases[] = {
      {"", "3:3/3           * Petrov, Ivan             01-15-94 12:30     1     1"},
      {"ADDRESSFROM=\"LASTBLOCK\"\n",
       "3:3/3           * Petrov, Ivan             01-15-94 12:30     1     1"},
      {"addressfrom=\"origin\"\n",
       "2:5020/400      * Petrov, Ivan             01-15-94 12:30     1     1"},
  };
  for (const auto& [setting, line] : cases) {
    SCOPED_TRACE(setting);
    TempDir dir;
    WriteFileBytes(dir / "TEST.QWK", packet);
    WriteFileBytes(dir / "KESTRAN.CFG", std::string("UNARCHIVE=\"cp\"\n") + setting);
    ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
              Expect(kConsoleStart + ".\n" + kSaving + "\aFound 1 people to add" + kNotFound +
                     "Found 1 messages with addresses, 0 messages without  ( 100 % success )\n"
                     "1 new entry was added to the database   (total 1 entries)\n\n")
                  .Database(DatabaseHeader(true) + PersonLines({line}))
                  .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"}));
  }
}

TEST(AddressFromOrigin, AnyOtherValueIsAnUnexpectedLine) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"cp\"\nAddressFrom=\"First\"\n");
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kConsoleStart + "Error:  unexpected line in config file.\n"
                                   "Line:   ADDRESSFROM=\"FIRST\"\n")
                .Err("kestran: KESTRAN.CFG:2: unexpected line: AddressFrom=\"First\" (the value is "
                     "\"LASTBLOCK\", \"ORIGIN\" or \"HEADERS\")\n")
                .Left({"KESTRAN.CFG"}));
}

}  // namespace
