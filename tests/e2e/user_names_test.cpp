// The user's names (YOURNAME) and the twit list (TWIT) meet the packets' names in the packets' own
// code page: a configuration written in UTF-8 and the same one saved in CP866 give the same run,
// byte for byte, and without CODEPAGE a warning says that such names are compared as bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "scan_fixtures.h"

namespace {

using scan_e2e::RunScan;
using scan_e2e::Sent;

// CP866: "Николай Симонов", in its letter cases, and "Иван Петров".
const std::string kNikolaySimonov = "\x8d\xa8\xaa\xae\xab\xa0\xa9 \x91\xa8\xac\xae\xad\xae\xa2";
const std::string kNikolayUpper = "\x8d\x88\x8a\x8e\x8b\x80\x89 \x91\x88\x8c\x8e\x8d\x8e\x82";
const std::string kNikolayLower = "\xad\xa8\xaa\xae\xab\xa0\xa9 \xe1\xa8\xac\xae\xad\xae\xa2";
const std::string kIvanPetrov = "\x88\xa2\xa0\xad \x8f\xa5\xe2\xe0\xae\xa2";

const std::string kMessages = qwk::BuildMessagesDat({
    Sent(kIvanPetrov, "2:5020/1", kNikolaySimonov),
    Sent(kIvanPetrov, "2:5020/1", kNikolayUpper),  // the code page's upper case
    Sent(kIvanPetrov, "2:5020/1", kNikolayLower),
    Sent(kNikolaySimonov, "2:5020/2", "ALL"),  // the twit
    Sent("Ivan Petrov", "2:5020/3", "ALL"),
});

// The same lines in UTF-8, as a Linux editor writes them.
const std::vector<std::string> kUtf8Names = {"YOURNAME=\"Николай Симонов\"",
                                             "TWIT=\"Симонов, Николай\""};

std::vector<std::string> InCp866(const std::vector<std::string>& lines) {
  std::vector<std::string> converted;
  for (const std::string& line : lines) {
    TempDir dir;
    WriteFileBytes(dir / "in", line);
    EXPECT_EQ(RunShellIn(dir.path, "iconv -f UTF-8 -t CP866 in >out"), 0);
    converted.push_back(ReadFileBytes(dir / "out"));
  }
  return converted;
}

std::vector<std::string> With(std::vector<std::string> lines, const std::string& more) {
  lines.push_back(more);
  return lines;
}

const std::string kCounted =
    kSaving + "\aFound 2 people to add" + kNotFound +
    "Found 4 messages with addresses, 0 messages without  ( 100 % success )\n"
    " 1 twit messages were skipped.\n"
    " 2 new entries were added to the database   (total 2 entries)\n";

TEST(UserNames, Utf8AndCp866ConfigurationsGiveTheSameRun) {
  const std::vector<std::string> people = {
      "2:5020/3          Petrov, Ivan             01-15-94 12:30     1      ",
      "2:5020/1        * \x8f\xa5\xe2\xe0\xae\xa2, \x88\xa2\xa0\xad             01-15-94 12:30     "
      "3"
      "     3"};
  std::string first;
  for (const std::vector<std::string>& config :
       {With(kUtf8Names, "CODEPAGE=\"CP866\""), With(InCp866(kUtf8Names), "CODEPAGE=\"CP866\""),
        // The code page may also stand before the names.
        std::vector<std::string>{"CODEPAGE=\"CP866\"", kUtf8Names[1], kUtf8Names[0]}}) {
    SCOPED_TRACE(config[0]);
    TempDir dir;
    ExpectRun(dir, RunScan(dir, kMessages, config),
              Expect(kConsoleStart + "....\n" + kCounted + "\n")
                  .Database(DatabaseHeader(true) + PersonLines(people)));
    const std::string database = MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT"));
    if (first.empty()) first = database;
    EXPECT_EQ(database, first);
  }
}

TEST(UserNames, WithoutCodePageNamesAreComparedAsBytesWithAWarning) {
  TempDir dir;
  const RunResult result = RunScan(dir, kMessages, kUtf8Names);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "kestran: KESTRAN.CFG:2: warning: YOURNAME \"Николай Симонов\" holds bytes above 127: "
            "compared as bytes; CODEPAGE (\"CP866\", \"CP437\", ...) says how to read them\n"
            "kestran: KESTRAN.CFG:3: warning: TWIT \"Симонов, Николай\" holds bytes above 127: "
            "compared as bytes; CODEPAGE (\"CP866\", \"CP437\", ...) says how to read them\n");
  EXPECT_NE(result.out.find(" 3 new entries"), std::string::npos) << result.out;
  // A character the code page lacks: the value stays as written, with a warning.
  TempDir other;
  const RunResult lacking =
      RunScan(other, kMessages, {"TWIT=\"Müller, Jörg\"", "CODEPAGE=\"CP866\""});
  EXPECT_EQ(lacking.err,
            "kestran: KESTRAN.CFG:2: warning: TWIT \"MüLLER, JöRG\" holds characters that CP866 "
            "lacks: compared as bytes\n");
}

// The real echomail: Nikolay Simonov's own name as the user's and as a twit, in a configuration
// written in UTF-8 and in one saved in CP866: 19 messages to him counted, his 32 skipped, the
// same run byte for byte.
TEST(UserNames, RealEchomailInBothConfigurations) {
  const std::string packet = std::string(REAL_PACKETS_DIR) + "/derived/chainik-plain.qwk";
  if (!FileExists(packet)) SKIP_OR_FAIL_IN_CI("needs " + packet);
  if (RunShellIn("/", "command -v unzip >/dev/null") != 0) {
    SKIP_OR_FAIL_IN_CI("unzip is not installed");
  }
  std::vector<RunResult> results;
  std::vector<std::string> databases;
  for (const std::vector<std::string>& names : {kUtf8Names, InCp866(kUtf8Names)}) {
    TempDir dir;
    WriteFileBytes(dir / "CHAINIK.QWK", ReadFileBytes(packet));
    std::string config =
        "UNARCHIVE=\"unzip -o -C\"\r\nADDRESSFROM=\"ORIGIN\"\r\nCODEPAGE=\"CP866\"\r\n";
    for (const std::string& line : names) config += line + "\r\n";
    WriteFileBytes(dir / "KESTRAN.CFG", config);
    results.push_back(RunKestranIn(dir.path, {"CHAINIK"}));
    databases.push_back(MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT")));
  }
  EXPECT_EQ(results[0].status, 0);
  EXPECT_EQ(results[0].err, "");
  EXPECT_NE(results[0].out.find(" 32 twit messages were skipped.\n"), std::string::npos)
      << results[0].out;
  EXPECT_EQ(results[0].out, results[1].out);
  EXPECT_EQ(results[0].err, results[1].err);
  EXPECT_EQ(databases[0], databases[1]);
  long yours = 0;
  for (const std::string& line : scan_e2e::DatabaseLines(databases[0])) {
    if (line.size() == 69 && line[0] >= '0' && line[0] <= '9')
      yours += std::atol(line.substr(63).c_str());
  }
  EXPECT_EQ(yours, 19);
}

}  // namespace
