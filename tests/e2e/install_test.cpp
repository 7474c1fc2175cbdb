// What `cmake --install` puts under a prefix, and the starter configuration it installs: every
// setting commented out, so that it reads without a warning and gives exactly the defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect_run.h"
#include "qwk_writer.h"
#include "test_support.h"

namespace {

TEST(Install, TheStarterConfigurationGivesTheDefaults) {
  SKIP_WITHOUT_ZIP();  // the default unarchiver is one of the defaults
  TempDir prefix;
  ASSERT_EQ(
      RunShellIn("/", "'" CMAKE_COMMAND_PATH "' --install '" KESTRAN_BUILD_DIR "' --prefix '" +
                          prefix.path + "'"),
      0);
  const std::string starter = prefix / "share/doc/kestran/KESTRAN.CFG";
  EXPECT_TRUE(FileExists(prefix / "bin/kestran"));
  EXPECT_TRUE(FileExists(prefix / "share/man/man1/kestran.1"));
  EXPECT_EQ(ReadFileBytes(starter), ReadFileBytes(KESTRAN_SOURCE_DIR "/doc/KESTRAN.CFG"));

  // Every default shows: the YOUR column of a message to ALL, a zone far above any limit, no twit,
  // the database KESTRAN.TXT and the work files in the current directory.
  const std::string packet =
      qwk::BuildMessagesDat({qwk::FidoMessage("Biff Wilson", "ALL", "99:1/1"),
                             qwk::FidoMessage("Ann Lee", "JOHN PUBLIC", "2:5020/1.5")});
  TempDir withStarter;
  TempDir withDefaults;
  WriteFileBytes(withStarter / "KESTRAN.CFG", ReadFileBytes(starter));
  WriteFileBytes(withDefaults / "KESTRAN.CFG", "");
  for (const TempDir* dir : {&withStarter, &withDefaults}) WriteZip(*dir / "MYBBS.QWK", packet);
  const RunResult result = RunKestranIn(withStarter.path, {"mybbs"});
  const RunResult expected = RunKestranIn(withDefaults.path, {"mybbs"});
  ExpectRun(withStarter, result, Expect(expected.out));
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(withStarter / "KESTRAN.TXT")),
            DatabaseHeader(true) +
                "2:5020/1.5        Lee, Ann                 01-15-94 12:30     1      \r\n"
                "99:1/1          * Wilson, Biff             01-15-94 12:30     1     1\r\n");
  EXPECT_EQ(MaskTitleTime(ReadFileBytes(withDefaults / "KESTRAN.TXT")),
            MaskTitleTime(ReadFileBytes(withStarter / "KESTRAN.TXT")));
  EXPECT_EQ(DirectoryEntries(withStarter.path),
            (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "MYBBS.QWK"}));
}

}  // namespace
