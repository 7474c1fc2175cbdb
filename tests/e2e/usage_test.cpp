#include <gtest/gtest.h>

#include "expect_run.h"
#include "test_support.h"

namespace {

const std::string kUsage =
    "Usage:  KESTRAN <filename>, where filename is the name of the\n"
    ".QWK file to be scanned.  You can leave off the .QWK extension.\n"
    "\n";

TEST(Usage, NoPacketNameShowsTheUsageText) {
  TempDir dir;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"   "},
        std::vector<std::string>{"", " "}}) {
    const RunResult result = RunKestranIn(dir.path, arguments);
    ExpectRun(dir, result, Expect(kBanner + kUsage));
  }
  EXPECT_TRUE(DirectoryEntries(dir.path).empty());
}

// --help: what a run without a packet writes (without the pause), then the options, where the
// example configuration lies and the exit statuses. Neither it nor --version reads anything.
TEST(Usage, HelpAndVersion) {
  const std::string help =
      "kestran [-c FILE] [--count-again] [--] PACKET...\n"
      "kestran [-c FILE] --check\n"
      "kestran [-c FILE] --find [--current] TEXT | --top [N]\n"
      "kestran [-c FILE] --export FORMAT [--output FILE|-] [--replace]\n"
      "  -c, --config FILE  read the settings from FILE instead of ./KESTRAN.CFG\n"
      "      --count-again  count every message, also those counted before\n"
      "  -h, --help         show this text\n"
      "      --version      show the version line\n"
      "      --check        look up every entry of the database in the NODELIST\n"
      "  --                 end the options: every argument after it is a packet\n"
      "      --find TEXT    the people whose name or address holds TEXT, its words in any\n"
      "                     order and case; --current: only their current addresses\n"
      "      --top [N]      the N people with the most messages (20)\n"
      "      --export FORMAT  the directory as csv, json, jsonl, multimail, golded or\n"
      "                     fidouser, on standard output or with --output FILE into FILE;\n"
      "                     an address book FILE is merged into unless --replace\n"
      "Each PACKET is read in turn and its senders are merged into the database.\n"
      "A PACKET with a / in it is a path from the current directory (qwk/*.qwk); only\n"
      "a bare name is looked for in QWKPATH.\n"
      "A commented example of KESTRAN.CFG is installed as\n"
      "  " KESTRAN_EXAMPLE_CONFIG
      "\n"
      "Every setting, file and message: man kestran\n"
      "Exit status: 0 every packet was read, 1 an error stopped a packet or the run,\n"
      "2 a wrong command line; --find: 0 someone was found, 1 nobody.\n";
  TempDir dir;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"--help"},
        std::vector<std::string>{"-c", "none.cfg", "PACKET", "--help", "--bogus"}}) {
    SCOPED_TRACE(arguments.back());
    const RunResult result = RunKestranIn(dir.path, arguments);
    ExpectRun(dir, result, Expect(kBanner + kUsage + help));
  }
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"PACKET", "--version"}}) {
    const RunResult version = RunKestranIn(dir.path, arguments);
    ExpectRun(dir, version, Expect("KESTRAN version 1.3 by Venmoor\n"));
  }
  EXPECT_TRUE(DirectoryEntries(dir.path).empty());
}

}  // namespace
