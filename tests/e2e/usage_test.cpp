#include <gtest/gtest.h>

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
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + kUsage);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_TRUE(DirectoryEntries(dir.path).empty());
}

TEST(Usage, HelpAndVersion) {
  TempDir dir;
  for (const char* help : {"-h", "--help"}) {
    const RunResult result = RunKestranIn(dir.path, {help});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kBanner + kUsage);
  }
  const RunResult version = RunKestranIn(dir.path, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "KESTRAN version 1.3 by Venmoor\n");
}

}  // namespace
