// kestran --check: the directory's entries looked up in the FidoNet nodelist.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "expect_run.h"
#include "test_support.h"

namespace {

const std::string kNodelist =
    ";A FidoNet Nodelist for Friday, January 12, 2024 -- Day number 12 : 12345\r\n"
    "Zone,1,North_America,Somewhere,Zone_Coordinator,1-555-0100,9600,CM\r\n"
    "Region,10,Calif,LA,Rc_Ten,-Unpublished-,300\r\n"
    ",7,Region_Node,LA,Al_One,-Unpublished-,300\r\n"
    "Host,102,LA_Net,LA,Nc_Two,-Unpublished-,300\r\n"
    "Hub,100,LA_Hub,LA,Hub_Guy,-Unpublished-,300\r\n"
    ",1,Plain_BBS,Van_Nuys,Pat_Plain,1-818-555-0101,33600,CM,XA\r\n"
    "Pvt,2,Private,LA,Pri_Vate,-Unpublished-,300\r\n"
    "Hold,3,Held_BBS,LA,Hol_Der,-Unpublished-,300\r\n"
    "Down,4,Down_BBS,LA,Dow_Ner,-Unpublished-,300\r\n"
    "Zone,2,Europe,Brussels,Zc_Two,-Unpublished-,300\r\n"
    "Host,5020,Moscow,Moscow,Nc_5020,-Unpublished-,300\r\n"
    ",400,Moscow_Node,Moscow,Sysop_400,-Unpublished-,300\r\n"
    "\x1a";

// Every kind of entry: plain, Pvt, Hub, Region and Host nodes; points of listed, Down and unlisted
// nodes; nodes Down, on Hold and not listed; and a line whose address is none.
const std::string kDatabase =
    kOldHeader + PersonLines({
                     "1:102/1           Adams, Alice             01-01-94 10:00     5      ",
                     "1:102/4.1         Baker, Bob               01-01-94 10:00     1      ",
                     "1:102/3         * Clark, Carol             01-01-94 10:00     2     1",
                     "2:5020/400.7      Davis, Dave              01-01-94 10:00     1      ",
                     "1:10/7            Evans, Eve               01-01-94 10:00     1      ",
                     "1:102/2           Fox, Fred                01-01-94 10:00     1      ",
                     "1:102/100         Gray, Gus                01-01-94 10:00     1      ",
                     "2:5020/401        Hill, Hank               01-01-94 10:00     1      ",
                     "2:5020/0          Ives, Ida                01-01-94 10:00     1      ",
                     "3:1/1.2           Jones, Jim               01-01-94 10:00     1      ",
                     "1:102/4           Kay, Kim                 01-01-94 10:00     1      ",
                     "no address        Lee, Lou                 01-01-94 10:00     1      ",
                 });

const std::string kFixtureCheck =
    "Checking KESTRAN.TXT against NODELIST.012...\n"
    "1:102/4.1         Baker, Bob                 boss node 1:102/4 listed as Down\n"
    "1:102/3           Clark, Carol               listed as Hold\n"
    "2:5020/401        Hill, Hank                 not listed\n"
    "3:1/1.2           Jones, Jim                 boss node 3:1/1 not listed\n"
    "1:102/4           Kay, Kim                   listed as Down\n"
    "no address        Lee, Lou                   not listed\n"
    "Checked 12 entries: 9 listed, 3 not listed, 2 Down, 1 Hold\n\n";

TEST(NodelistCheck, EveryEntryLookedUp) {
  TempDir dir;
  WriteFileBytes(dir / "NODELIST.012", kNodelist);
  WriteFileBytes(dir / "NODELIST.005",
                 ";A FidoNet Nodelist for Friday, January 5, 2024 -- Day number 5 : 1\r\n"
                 "Zone,1,Older,X,Y\r\n");
  WriteFileBytes(dir / "KESTRAN.TXT", kDatabase);
  WriteFileBytes(dir / "KESTRAN.CFG", "NODELIST=\"NODELIST.*\"\r\n");
  ExpectRun(dir, RunKestranIn(dir.path, {"--check"}),
            Expect(kConsoleStart + kFixtureCheck)
                .Err("", 1)
                .Database(kDatabase)
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "NODELIST.005", "NODELIST.012"}));

  // Only the listed entries: exit status 0, whatever is Down or on Hold.
  const std::string listed =
      kOldHeader + PersonLines({
                       "1:102/1           Adams, Alice             01-01-94 10:00     5      ",
                       "1:102/4.1         Baker, Bob               01-01-94 10:00     1      ",
                   });
  WriteFileBytes(dir / "KESTRAN.TXT", listed);
  ExpectRun(dir, RunKestranIn(dir.path, {"--check"}),
            Expect(kConsoleStart + "Checking KESTRAN.TXT against NODELIST.012...\n"
                                   "1:102/4.1         Baker, Bob                 boss node "
                                   "1:102/4 listed as Down\n"
                                   "Checked 2 entries: 2 listed, 0 not listed, 1 Down, 0 Hold\n\n")
                .Database(listed));
}

// Of NODELIST.*, the newest by the list's own date: a stray file whose name is no day of the year
// is no candidate, and a file whose first line is no nodelist header is passed over with a
// warning. A file named in full is read as named.
TEST(NodelistCheck, TheNewestListByItsOwnDate) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.TXT", kDatabase);
  WriteFileBytes(dir / "KESTRAN.CFG", "NODELIST=\"nl/NODELIST.*\"\r\n");
  ASSERT_EQ(mkdir((dir / "nl").c_str(), 0755), 0);
  WriteFileBytes(dir / "nl/NODELIST.012", kNodelist);
  // A later day's name, but the list of the year before.
  WriteFileBytes(dir / "nl/NODELIST.019",
                 ";A FidoNet Nodelist for Friday, January 19, 2023 -- Day number 19 : 1\r\n"
                 "Zone,1,Old,X,Y,-Unpublished-,300\r\n");
  for (const char* stray : {"nl/NODELIST.400", "nl/NODELIST.367", "nl/NODELIST.999"}) {
    WriteFileBytes(dir / stray, "");
  }
  WriteFileBytes(dir / "nl/NODELIST.026", "Zone,1,No_Header,X,Y,-Unpublished-,300\r\n");
  std::string check = kFixtureCheck;
  check.replace(check.find("NODELIST.012"), 12, "nl/NODELIST.012");
  ExpectRun(dir, RunKestranIn(dir.path, {"--check"}),
            Expect(kConsoleStart + check)
                .Err("kestran: warning: nl/NODELIST.026 is passed over: its first line is no "
                     "nodelist header\n",
                     1)
                .Database(kDatabase));
  // Named in full, the stray file is the nodelist: it lists nothing.
  WriteFileBytes(dir / "KESTRAN.CFG", "NODELIST=\"nl/NODELIST.400\"\r\n");
  const RunResult named = RunKestranIn(dir.path, {"--check"});
  EXPECT_EQ(named.err, "");
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.out.find("Checking KESTRAN.TXT against nl/NODELIST.400...\n"), std::string::npos)
      << named.out;
  EXPECT_NE(named.out.find("Checked 12 entries: 0 listed, 12 not listed"), std::string::npos)
      << named.out;
}

TEST(NodelistCheck, WhatStopsIt) {
  TempDir dir;
  WriteFileBytes(dir / "KESTRAN.CFG", "MAXZONE=\"6\"\r\n");
  ExpectRun(dir, RunKestranIn(dir.path, {"--check"}),
            Expect(kConsoleStart)
                .Err("kestran: --check needs the nodelist: a line NODELIST=\"path\" in "
                     "KESTRAN.CFG\n")
                .Left({"KESTRAN.CFG"}));
  WriteFileBytes(dir / "KESTRAN.CFG", "NODELIST=\"nodes/NODELIST.nnn\"\r\n");
  ExpectRun(dir, RunKestranIn(dir.path, {"--check"}),
            Expect(kConsoleStart).Err("kestran: File not found: KESTRAN.TXT\n"));
  WriteFileBytes(dir / "KESTRAN.TXT", kDatabase);
  ExpectRun(dir, RunKestranIn(dir.path, {"--check"}),
            Expect(kConsoleStart + "Checking KESTRAN.TXT against nodes/NODELIST.nnn...\n")
                .Err("kestran: Path not found: nodes/NODELIST.nnn\n"));
  // A device would be read without end.
  WriteFileBytes(dir / "KESTRAN.CFG", "NODELIST=\"/dev/zero\"\r\n");
  ExpectRun(dir, RunKestranIn(dir.path, {"--check"}),
            Expect(kConsoleStart + "Checking KESTRAN.TXT against /dev/zero...\n")
                .Err("kestran: Path/File access error: /dev/zero (not a regular file)\n"));
  ExpectRun(dir, RunKestranIn(dir.path, {"--find", "adams"}),
            Expected().Err("kestran: Path/File access error: /dev/zero (not a regular file)\n", 1));
  ExpectRun(dir, RunKestranIn(dir.path, {"--check", "MYBBS"}),
            Expected()
                .Err("kestran: --check reads no packet: MYBBS\nTry 'kestran --help'.\n", 2)
                .Database(kDatabase)
                .Left({"KESTRAN.CFG", "KESTRAN.TXT"}));
}

TEST(NodelistCheck, TheRealNodelist) {
  const std::string nodelist = std::string(REAL_PACKETS_DIR) + "/../nodelist/NODELIST.122";
  const std::string packet = std::string(REAL_PACKETS_DIR) + "/derived/chainik-plain.qwk";
  if (!FileExists(nodelist) || !FileExists(packet)) {
    SKIP_OR_FAIL_IN_CI("needs the real nodelist " + nodelist + " and packet " + packet);
  }
  if (RunShellIn("/", "command -v unzip") != 0) SKIP_OR_FAIL_IN_CI("unzip is not installed");
  // The directory of the real echomail by the origin rule: 115 entries, 110 of their nodes listed.
  TempDir dir;
  WriteFileBytes(dir / "ECHO.QWK", ReadFileBytes(packet));
  WriteFileBytes(dir / "KESTRAN.CFG",
                 "ADDRESSFROM=\"ORIGIN\"\r\nNODELIST=\"" + nodelist + "\"\r\n");
  ASSERT_EQ(RunKestranIn(dir.path, {"echo"}).status, 0);
  const std::string database = ReadFileBytes(dir / "KESTRAN.TXT");
  ExpectRun(dir, RunKestranIn(dir.path, {"--check"}),
            Expect(kConsoleStart + "Checking KESTRAN.TXT against " + nodelist +
                   "...\n"
                   "2:5028/66.6       @work, Dmitriy Ignatov     boss node 2:5028/66 listed as "
                   "Down\n"
                   "2:5028/66.29      Baharew, Oleg              boss node 2:5028/66 listed as "
                   "Down\n"
                   "2:5061/120.192    Dzhanzabilov, Vladislav    boss node 2:5061/120 not listed\n"
                   "2:5061/120        Glukhov, Egor              not listed\n"
                   "2:5028/66.3       Ignatov, Dmitriy           boss node 2:5028/66 listed as "
                   "Down\n"
                   "2:5055/182.1      Kaluzhskiy, Sergey         boss node 2:5055/182 not listed\n"
                   "2:5020/968.222    Matveev, Slav              boss node 2:5020/968 not listed\n"
                   "2:5030/626        Melikhov, Nikita           not listed\n"
                   "Checked 115 entries: 110 listed, 5 not listed, 3 Down, 0 Hold\n\n")
                .Err("", 1)
                .Database(database));

  // The export names the system of exactly the entries whose nodes the check found listed, and the
  // lookup finds a sysop of the list.
  const RunResult csv = RunKestranIn(dir.path, {"--export", "csv"});
  ASSERT_EQ(csv.status, 0);
  std::size_t rows = 0;
  std::size_t named = 0;
  for (std::size_t at = csv.out.find("\r\n") + 2; at < csv.out.size();) {
    const std::size_t end = csv.out.find("\r\n", at);
    const std::string row = csv.out.substr(at, end - at);
    ++rows;
    named += row.substr(row.size() - 3) != ",,,";
    at = end + 2;
  }
  EXPECT_EQ(rows, 115U);
  EXPECT_EQ(named, 110U);
  ExpectRun(
      dir, RunKestranIn(dir.path, {"--find", "anohin"}),
      Expect("ADDRESS           NAME                       DATE                MSGS    YOUR  "
             "CURRENT  SYSTEM                    LOCATION              SYSOP\n"
             "2:5034/10.1       Anohin, Sergey             2014-04-30 17:33      43      10  "
             "yes      FUN Station               Kostroma              Sergey Anohin\n"
             "\n"
             "From the nodelist " +
             nodelist +
             ":\n"
             "ADDRESS           SYSOP                      SYSTEM                    LOCATION\n"
             "2:5000/94         Igor Anohin                IVAn                      "
             "Novosibirsk\n"
             "2:5034/10         Sergey Anohin              FUN Station               "
             "Kostroma\n")
          // Without CODEPAGE, the Cyrillic names of the directory are read as CP437.
          .Err("kestran: names in KESTRAN.TXT hold bytes above 127, read as CP437: CODEPAGE in "
               "KESTRAN.CFG names their code page\n",
               0)
          .Database(database));
}

}  // namespace
