// The commands that read the directory and change nothing (--find, --top, --export), through the
// real binary on a small directory: the whole output compared byte for byte, the files checked to
// be unchanged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "expect_run.h"
#include "test_support.h"

namespace {

// Latin and CP866 names, an address of 16 characters touching the "*" column, a name of 25
// touching the date, one name with three addresses (one of them with the point ".0"), a point, and
// a year below 50 (2003, 2002).
const std::string kDatabase =
    kOldHeader +
    PersonLines({"1:234/567.8     * Adams, Alice Q           03-14-95 21:07    12     3",
                 "2:250/1           Featherstonehaugh, Bartho12-31-99 23:59     1      ",
                 "2:5020/1519.2688* Nosov, Sergey            01-05-03 12:00     7     1",
                 "1:2/3             Smith, John              06-01-94 10:00     4      ",
                 "1:2/3.0           Smith, John              06-02-94 11:00     2      ",
                 "2:20/30         * Smith, John              05-01-96 09:15     3     2",
                 "2:5030/15         "
                 "\x88\xa2\xa0\xad\xae\xa2, \x88\xa2\xa0\xad"
                 "             02-02-02 02:02     5      ",
                 "2:5020/52.3       "
                 "\x8d\xae\xe1\xae\xa2, \x91\xa5\xe0\xa3\xa5\xa9"
                 "            07-07-97 07:07     9      "});

const std::string kConfig = "CODEPAGE=\"CP866\"\r\n";

// A directory with the fixture and its configuration.
struct DatabaseAtHand {
  TempDir dir;
  explicit DatabaseAtHand(const std::string& database = kDatabase,
                          const std::string& config = kConfig) {
    WriteFileBytes(dir / "KESTRAN.TXT", database);
    WriteFileBytes(dir / "KESTRAN.CFG", config);
  }
  RunResult Run(const std::vector<std::string>& arguments) const {
    return RunKestranIn(dir.path, arguments);
  }
};

// Runs the command and checks its whole output, and that the directory and configuration are
// still what they were and nothing was added beside them.
void ExpectCommand(const DatabaseAtHand& directory, const std::vector<std::string>& arguments,
                   const Expected& expected) {
  const std::string before = ReadFileBytes(directory.dir / "KESTRAN.TXT");
  const RunResult result = directory.Run(arguments);
  ExpectRun(directory.dir, result, expected);
  EXPECT_EQ(ReadFileBytes(directory.dir / "KESTRAN.TXT"), before) << "the directory changed";
}

const std::string kFindHeading =
    "ADDRESS           NAME                       DATE                MSGS    YOUR  CURRENT\n";

// Smith's three addresses, newest first, the newest marked as the one to write to now.
const std::string kSmithLines =
    "2:20/30           Smith, John                1996-05-01 09:15       3       2  yes\n"
    "1:2/3.0           Smith, John                1994-06-02 11:00       2       0\n"
    "1:2/3             Smith, John                1994-06-01 10:00       4       0\n";
const std::string kAdamsLine =
    "1:234/567.8       Adams, Alice Q             1995-03-14 21:07      12       3  yes\n";
const std::string kNosovCyrillicLine =
    "2:5020/52.3       Носов, Сергей              1997-07-07 07:07       9       0  yes\n";
const std::string kIvanovLine =
    "2:5030/15         Иванов, Иван               2002-02-02 02:02       5       0  yes\n";

// CP437 names with accented letters and a name of one word.
const std::string kCp437Directory =
    kOldHeader +
    PersonLines({"1:1/1             M\x81ller, J\x94rg             03-01-95 10:00     2      ",
                 "1:1/2             Sysop                    03-02-95 11:00     1      ",
                 "1:1/3             \x9a"
                 "ber, \x99tto               03-03-95 12:00     3     1"});
const std::string kMullerLine =
    "1:1/1             Müller, Jörg               1995-03-01 10:00       2       0  yes\n";

TEST(DatabaseAtHand, FindTakesTheWordsOfANameInAnyOrderAndAnyLetterCase) {
  const DatabaseAtHand directory;
  const DatabaseAtHand cp437(kCp437Directory, "CODEPAGE=\"CP437\"\r\n");
  struct Case {
    const DatabaseAtHand& directory;
    std::string text;
    std::string out;
  };
  const std::vector<Case> cases = {
      // "First Last", as a From field writes it, "Last First", with the comma, in any case.
      {directory, "john smith", kFindHeading + kSmithLines},
      {directory, "Smith John", kFindHeading + kSmithLines},
      {directory, "smith, john", kFindHeading + kSmithLines},
      {directory, "SMITH", kFindHeading + kSmithLines},
      {directory, "JOHN", kFindHeading + kSmithLines},
      {directory, "alice q adams", kFindHeading + kAdamsLine},
      {directory, "Q ALICE", kFindHeading + kAdamsLine},
      // Cyrillic letters of the code page, in any order and case.
      {directory, "сергей носов", kFindHeading + kNosovCyrillicLine},
      {directory, "НОСОВ, сергей", kFindHeading + kNosovCyrillicLine},
      {directory, "нОсОв", kFindHeading + kNosovCyrillicLine},
      {directory, "иван иванов", kFindHeading + kIvanovLine},
      {directory, "ИВАН", kFindHeading + kIvanovLine},
      // Accented letters of CP437, and a name of one word.
      {cp437, "jörg müller", kFindHeading + kMullerLine},
      {cp437, "MÜLLER JÖRG", kFindHeading + kMullerLine},
      {cp437, "müller, jörg", kFindHeading + kMullerLine},
      {cp437, "JÖRG", kFindHeading + kMullerLine},
      {cp437, "sysop",
       kFindHeading +
           "1:1/2             Sysop                      1995-03-02 11:00       1       0  yes\n"},
      {cp437, "ötto über",
       kFindHeading +
           "1:1/3             Über, Ötto                 1995-03-03 12:00       3       1  yes\n"},
      // An address read whole from its 16 columns, though it touches the "*".
      {directory, "1519.2688",
       kFindHeading +
           "2:5020/1519.2688  Nosov, Sergey              2003-01-05 12:00       7       1  yes\n"},
      // Two of Smith's addresses hold the text; neither is the current one.
      {directory, "1:2/3",
       kFindHeading +
           "1:2/3.0           Smith, John                1994-06-02 11:00       2       0\n"
           "1:2/3             Smith, John                1994-06-01 10:00       4       0\n"},
      // A name read whole from its 25 columns, though it touches the date.
      {directory, "bartho",
       kFindHeading +
           "2:250/1           Featherstonehaugh, Bartho  1999-12-31 23:59       1       0  yes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectCommand(c.directory, {"--find", c.text}, Expect(c.out));
  }
  // Nobody: one line on standard error, exit status 1; the "*" column is not part of the address.
  for (const std::string text : {"nobody", "john adams", "smith smith", "*"}) {
    ExpectCommand(directory, {"--find", text},
                  Expected().Err("kestran: nobody named \"" + text + "\" in KESTRAN.TXT\n", 1));
  }
}

// Without CODEPAGE, names with bytes above 127 are read as CP437: one line on standard error says
// so, once, after the answer, and a Cyrillic lookup finds nobody. ASCII names alone need no note.
TEST(DatabaseAtHand, NamesBeyondAsciiWithoutCodePageGetANote) {
  const DatabaseAtHand directory(kDatabase, "");
  const std::string note =
      "kestran: names in KESTRAN.TXT hold bytes above 127, read as CP437: CODEPAGE in KESTRAN.CFG "
      "names their code page\n";
  ExpectCommand(directory, {"--find", "john smith"},
                Expect(kFindHeading + kSmithLines).Err(note, 0));
  ExpectCommand(directory, {"--find", "носов"},
                Expected().Err(note + "kestran: nobody named \"носов\" in KESTRAN.TXT\n", 1));
  for (const char* format : {"csv", "multimail"}) {
    const RunResult result = directory.Run({"--export", format});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, note);
  }
  EXPECT_EQ(directory.Run({"--top", "1"}).err, note);
  const DatabaseAtHand ascii(
      kOldHeader +
          PersonLines({"1:1/2             Sysop                    03-02-95 11:00     1      "}),
      "");
  ExpectCommand(
      ascii, {"--find", "sysop"},
      Expect(kFindHeading +
             "1:1/2             Sysop                      1995-03-02 11:00       1       0  "
             "yes\n"));
}

// For scripts: each person found, the current address and the name, one line each.
TEST(DatabaseAtHand, FindCurrentGivesEachPersonsCurrentAddress) {
  const DatabaseAtHand directory;
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--find", "--current", "john smith"},
                                             {"--find", "john smith", "--current"},
                                             {"--current", "--find", "john smith"}}) {
    ExpectCommand(directory, arguments, Expect("2:20/30\tSmith, John\n"));
  }
  // Found by an address that is not the current one: the current one all the same.
  ExpectCommand(directory, {"--find", "--current", "1:2/3.0"}, Expect("2:20/30\tSmith, John\n"));
  ExpectCommand(directory, {"--find", "--current", "s"},
                Expect("1:234/567.8\tAdams, Alice Q\n"
                       "2:250/1\tFeatherstonehaugh, Bartho\n"
                       "2:5020/1519.2688\tNosov, Sergey\n"
                       "2:20/30\tSmith, John\n"));
  ExpectCommand(directory, {"--find", "--current", "nobody"},
                Expected().Err("kestran: nobody named \"nobody\" in KESTRAN.TXT\n", 1));
}

// A nodelist of some of the fixture's nodes: 1:2/3 (Smith's, also as 1:2/3.0), 1:234/567 (the
// boss of Adams' point) and 2:5020/1519 (of Nosov's point), a sysop whose name holds "smith" at a
// node of no entry, and a sysop name in CP866.
const std::string kNodelist =
    ";A FidoNet Nodelist for Friday, January 3, 2025 -- Day number 3 : 12345\r\n"
    "Zone,1,North_America,Somewhere,Zone_Coord,-Unpublished-,300\r\n"
    "Host,2,Net_Two,Dallas,Nc_Two,-Unpublished-,300\r\n"
    ",3,Smith_Home,Dallas_TX,John_Smith,-Unpublished-,300\r\n"
    "Host,234,Net_234,Austin,Nc_234,-Unpublished-,300\r\n"
    "Down,567,Alice_BBS,Austin_TX,Alice_Adams,-Unpublished-,300\r\n"
    "Zone,2,Europe,Brussels,Zc_Two,-Unpublished-,300\r\n"
    "Host,5020,Moscow,Moscow,\x88\xa2\xa0\xad_\x8d\xae\xe1\xae\xa2,-Unpublished-,300\r\n"
    ",1519,Relic_station,Moscow,Max_Lushnikov,-Unpublished-,300\r\n"
    ",9,Other,Moscow,Waylon_Smithers,-Unpublished-,300\r\n"
    "\x1a";

const std::string kNodelistConfig = "CODEPAGE=\"CP866\"\r\nNODELIST=\"NODELIST.*\"\r\n";

struct NodelistDatabase : DatabaseAtHand {
  NodelistDatabase() : DatabaseAtHand(kDatabase, kNodelistConfig) {
    WriteFileBytes(dir / "NODELIST.003", kNodelist);
  }
};

TEST(DatabaseAtHand, WithANodelistFindShowsEachNodeAndFindsTheSysops) {
  const NodelistDatabase directory;
  const std::string heading =
      "ADDRESS           NAME                       DATE                MSGS    YOUR  CURRENT  "
      "SYSTEM                    LOCATION              SYSOP\n";
  const std::string sysops =
      "From the nodelist NODELIST.003:\n"
      "ADDRESS           SYSOP                      SYSTEM                    LOCATION\n";
  struct Case {
    std::string text;
    std::string out;
  };
  const std::vector<Case> cases = {
      // Entries of a listed node, of the same node written with ".0" and of an unlisted one; then
      // the sysops, by their nodes.
      {"smith",
       heading +
           "2:20/30           Smith, John                1996-05-01 09:15       3       2  yes\n"
           "1:2/3.0           Smith, John                1994-06-02 11:00       2       0          "
           " "
           "Smith Home                Dallas TX             John Smith\n"
           "1:2/3             Smith, John                1994-06-01 10:00       4       0          "
           " "
           "Smith Home                Dallas TX             John Smith\n"
           "\n" +
           sysops +
           "1:2/3             John Smith                 Smith Home                Dallas TX\n"
           "2:5020/9          Waylon Smithers            Other                     Moscow\n"},
      // A point shows its boss node's system, also when the node is Down.
      {"adams",
       heading +
           "1:234/567.8       Adams, Alice Q             1995-03-14 21:07      12       3  yes     "
           " "
           "Alice BBS                 Austin TX             Alice Adams\n"
           "\n" +
           sysops +
           "1:234/567         Alice Adams                Alice BBS                 Austin TX\n"},
      // Found only among the sysops, in the code page's letters: the nodelist's table alone.
      {"ИВАН",
       heading +
           "2:5030/15         Иванов, Иван               2002-02-02 02:02       5       0  yes\n"
           "\n" +
           sysops +
           "2:5020/0          Иван Носов                 Moscow                    Moscow\n"},
      {"lushnikov",
       sysops + "2:5020/1519       Max Lushnikov              Relic station             Moscow\n"},
      // The sysops' words in any order too.
      {"lushnikov max",
       sysops + "2:5020/1519       Max Lushnikov              Relic station             Moscow\n"},
      {"носов иван",
       sysops + "2:5020/0          Иван Носов                 Moscow                    Moscow\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectCommand(directory, {"--find", c.text}, Expect(c.out));
  }
  ExpectCommand(directory, {"--find", "nobody"},
                Expected().Err("kestran: nobody named \"nobody\" in KESTRAN.TXT\n", 1));
}

TEST(DatabaseAtHand, WithANodelistTheRecordsCarryTheNodesNames) {
  const NodelistDatabase directory;
  ExpectCommand(
      directory, {"--export", "csv"},
      Expect(
          "address,zone,net,node,point,name,date,messages,to_you,marked,system,location,sysop\r\n"
          "1:234/567.8,1,234,567,8,\"Adams, Alice Q\",1995-03-14T21:07,12,3,true,Alice BBS,"
          "Austin TX,Alice Adams\r\n"
          "2:250/1,2,250,1,0,\"Featherstonehaugh, Bartho\",1999-12-31T23:59,1,0,false,,,\r\n"
          "2:5020/1519.2688,2,5020,1519,2688,\"Nosov, Sergey\",2003-01-05T12:00,7,1,true,"
          "Relic station,Moscow,Max Lushnikov\r\n"
          "1:2/3,1,2,3,0,\"Smith, John\",1994-06-01T10:00,4,0,false,Smith Home,Dallas TX,"
          "John Smith\r\n"
          "1:2/3.0,1,2,3,0,\"Smith, John\",1994-06-02T11:00,2,0,false,Smith Home,Dallas TX,"
          "John Smith\r\n"
          "2:20/30,2,20,30,0,\"Smith, John\",1996-05-01T09:15,3,2,true,,,\r\n"
          "2:5030/15,2,5030,15,0,\"Иванов, Иван\",2002-02-02T02:02,5,0,false,,,\r\n"
          "2:5020/52.3,2,5020,52,3,\"Носов, Сергей\",1997-07-07T07:07,9,0,false,,,\r\n"));
  const RunResult jsonl = directory.Run({"--export", "jsonl"});
  ASSERT_EQ(jsonl.status, 0);
  EXPECT_EQ(jsonl.out.substr(0, jsonl.out.find('\n')),
            "{\"address\":\"1:234/567.8\",\"zone\":1,\"net\":234,\"node\":567,\"point\":8,\"name\":"
            "\"Adams, Alice Q\",\"date\":\"1995-03-14T21:07\",\"messages\":12,\"to_you\":3,"
            "\"marked\":true,\"system\":\"Alice BBS\",\"location\":\"Austin TX\",\"sysop\":"
            "\"Alice Adams\"}");
  EXPECT_NE(jsonl.out.find("\"marked\":false,\"system\":null,\"location\":null,\"sysop\":null}"),
            std::string::npos)
      << jsonl.out;

  // The address books keep their readers' records whatever the configuration names.
  const DatabaseAtHand plain;
  for (const char* format : {"multimail", "golded", "fidouser"}) {
    SCOPED_TRACE(format);
    const RunResult with = directory.Run({"--export", format});
    ExpectRun(directory.dir, with, Expect(plain.Run({"--export", format}).out));
  }

  // A nodelist that is not there stops the lookup: it was asked for.
  std::remove((directory.dir / "NODELIST.003").c_str());
  ExpectCommand(directory, {"--find", "smith"},
                Expected().Err("kestran: File not found: NODELIST.*\n", 1));
}

TEST(DatabaseAtHand, TopSumsTheAddressesOfOneNameAndOrdersTiesByName) {
  const DatabaseAtHand directory;
  const std::string top3 =
      "NAME                         MSGS    YOUR  NEWEST            ADDRESSES\n"
      "Adams, Alice Q                 12       3  1995-03-14 21:07  1:234/567.8\n"
      "Smith, John                     9       2  1996-05-01 09:15  2:20/30, 1:2/3.0, 1:2/3\n"
      "Носов, Сергей                   9       0  1997-07-07 07:07  2:5020/52.3\n";
  ExpectCommand(directory, {"--top", "3"}, Expect(top3));
  const RunResult all = directory.Run({"--top"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out.substr(0, top3.size()), top3);
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 7) << all.out;
}

TEST(DatabaseAtHand, EachExportFormatByteForByte) {
  const DatabaseAtHand directory;
  struct Case {
    std::string format;
    std::string out;
  };
  const std::string json1 =
      "{\"address\":\"1:234/567.8\",\"zone\":1,\"net\":234,\"node\":567,\"point\":8,\"name\":"
      "\"Adams, Alice Q\",\"date\":\"1995-03-14T21:07\",\"messages\":12,\"to_you\":3,\"marked\":"
      "true}";
  const std::vector<std::string> jsonRest = {
      "{\"address\":\"2:250/1\",\"zone\":2,\"net\":250,\"node\":1,\"point\":0,\"name\":"
      "\"Featherstonehaugh, Bartho\",\"date\":\"1999-12-31T23:59\",\"messages\":1,\"to_you\":0,"
      "\"marked\":false}",
      "{\"address\":\"2:5020/1519.2688\",\"zone\":2,\"net\":5020,\"node\":1519,\"point\":2688,"
      "\"name\":\"Nosov, Sergey\",\"date\":\"2003-01-05T12:00\",\"messages\":7,\"to_you\":1,"
      "\"marked\":true}",
      "{\"address\":\"1:2/3\",\"zone\":1,\"net\":2,\"node\":3,\"point\":0,\"name\":\"Smith, "
      "John\",\"date\":\"1994-06-01T10:00\",\"messages\":4,\"to_you\":0,\"marked\":false}",
      "{\"address\":\"1:2/3.0\",\"zone\":1,\"net\":2,\"node\":3,\"point\":0,\"name\":\"Smith, "
      "John\",\"date\":\"1994-06-02T11:00\",\"messages\":2,\"to_you\":0,\"marked\":false}",
      "{\"address\":\"2:20/30\",\"zone\":2,\"net\":20,\"node\":30,\"point\":0,\"name\":\"Smith, "
      "John\",\"date\":\"1996-05-01T09:15\",\"messages\":3,\"to_you\":2,\"marked\":true}",
      "{\"address\":\"2:5030/15\",\"zone\":2,\"net\":5030,\"node\":15,\"point\":0,\"name\":"
      "\"Иванов, Иван\",\"date\":\"2002-02-02T02:02\",\"messages\":5,\"to_you\":0,\"marked\":"
      "false}",
      "{\"address\":\"2:5020/52.3\",\"zone\":2,\"net\":5020,\"node\":52,\"point\":3,\"name\":"
      "\"Носов, Сергей\",\"date\":\"1997-07-07T07:07\",\"messages\":9,\"to_you\":0,\"marked\":"
      "false}"};
  std::string json = "[\n" + json1;
  std::string jsonl = json1 + "\n";
  for (const std::string& object : jsonRest) {
    json += ",\n" + object;
    jsonl += object + "\n";
  }
  json += "\n]\n";
  const std::vector<Case> cases = {
      {"csv",
       "address,zone,net,node,point,name,date,messages,to_you,marked\r\n"
       "1:234/567.8,1,234,567,8,\"Adams, Alice Q\",1995-03-14T21:07,12,3,true\r\n"
       "2:250/1,2,250,1,0,\"Featherstonehaugh, Bartho\",1999-12-31T23:59,1,0,false\r\n"
       "2:5020/1519.2688,2,5020,1519,2688,\"Nosov, Sergey\",2003-01-05T12:00,7,1,true\r\n"
       "1:2/3,1,2,3,0,\"Smith, John\",1994-06-01T10:00,4,0,false\r\n"
       "1:2/3.0,1,2,3,0,\"Smith, John\",1994-06-02T11:00,2,0,false\r\n"
       "2:20/30,2,20,30,0,\"Smith, John\",1996-05-01T09:15,3,2,true\r\n"
       "2:5030/15,2,5030,15,0,\"Иванов, Иван\",2002-02-02T02:02,5,0,false\r\n"
       "2:5020/52.3,2,5020,52,3,\"Носов, Сергей\",1997-07-07T07:07,9,0,false\r\n"},
      {"json", json},
      {"jsonl", jsonl},
      // Names as the packets gave them (CP866 here); "1:2/3.0" is "1:2/3" to the readers.
      {"multimail",
       "Adams, Alice Q\n1:234/567.8\n\n"
       "Featherstonehaugh, Bartho\n2:250/1\n\n"
       "Nosov, Sergey\n2:5020/1519.2688\n\n"
       "Smith, John\n1:2/3\n\n"
       "Smith, John\n2:20/30\n\n"
       "\x88\xa2\xa0\xad\xae\xa2, \x88\xa2\xa0\xad\n2:5030/15\n\n"
       "\x8d\xae\xe1\xae\xa2, \x91\xa5\xe0\xa3\xa5\xa9\n2:5020/52.3\n\n"},
      {"golded",
       "adams,Alice Q Adams,1:234/567.8\r\n"
       "featherstonehaugh,Bartho Featherstonehaugh,2:250/1\r\n"
       "nosov,Sergey Nosov,2:5020/1519.2688\r\n"
       "smith,John Smith,1:2/3\r\n"
       "smith2,John Smith,2:20/30\r\n"
       "\x88\xa2\xa0\xad\xae\xa2,\x88\xa2\xa0\xad \x88\xa2\xa0\xad\xae\xa2,2:5030/15\r\n"
       "\x8d\xae\xe1\xae\xa2,\x91\xa5\xe0\xa3\xa5\xa9 \x8d\xae\xe1\xae\xa2,2:5020/52.3\r\n"},
      {"fidouser",
       "Adams, Alice Q                                   1:234/567.8\r\n"
       "Featherstonehaugh, Bartho                            2:250/1\r\n"
       "Nosov, Sergey                               2:5020/1519.2688\r\n"
       "Smith, John                                            1:2/3\r\n"
       "Smith, John                                          2:20/30\r\n"
       "\x88\xa2\xa0\xad\xae\xa2, \x88\xa2\xa0\xad"
       "                                       2:5030/15\r\n"
       "\x8d\xae\xe1\xae\xa2, \x91\xa5\xe0\xa3\xa5\xa9"
       "                                    2:5020/52.3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ExpectCommand(directory, {"--export", c.format}, Expect(c.out));
    // Into a file (written afresh, though the last format's stands there): the same bytes, nothing
    // on standard output, nothing left beside it; "-" is standard output.
    ExpectCommand(directory, {"--export", c.format, "--output", "out.txt", "--replace"},
                  Expect(""));
    EXPECT_EQ(ReadFileBytes(directory.dir / "out.txt"), c.out);
    EXPECT_EQ(DirectoryEntries(directory.dir.path),
              (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "out.txt"}));
    ExpectCommand(directory, {"--export", c.format, "--output", "-"}, Expect(c.out));
  }
}

// An address book the user keeps is added to: its records stay as they are, in their place, the
// people it lacks are added with every address, and a name it holds with another address gets the
// current one. A second export changes nothing; --replace writes the book afresh.
TEST(DatabaseAtHand, AddressBooksThatExistAreMergedInto) {
  const DatabaseAtHand directory;
  const std::string cyrillic =
      "\x88\xa2\xa0\xad\xae\xa2, \x88\xa2\xa0\xad\n2:5030/15\n\n"
      "\x8d\xae\xe1\xae\xa2, \x91\xa5\xe0\xa3\xa5\xa9\n2:5020/52.3\n\n";
  const std::string mmAdded =
      "Featherstonehaugh, Bartho\n2:250/1\n\n"
      "Nosov, Sergey\n2:5020/1519.2688\n\n"
      "Smith, John\n2:20/30\n\n" +
      cyrillic;
  const std::string gedAdded =
      "adams,Alice Q Adams,1:234/567.8\r\n"
      "featherstonehaugh,Bartho Featherstonehaugh,2:250/1\r\n"
      "nosov,Sergey Nosov,2:5020/1519.2688\r\n"
      "smith2,John Smith,2:20/30\r\n"
      "\x88\xa2\xa0\xad\xae\xa2,\x88\xa2\xa0\xad \x88\xa2\xa0\xad\xae\xa2,2:5030/15\r\n"
      "\x8d\xae\xe1\xae\xa2,\x91\xa5\xe0\xa3\xa5\xa9 \x8d\xae\xe1\xae\xa2,2:5020/52.3\r\n";
  struct Case {
    const char* format;
    std::string held;
    std::string merged;
  };
  const std::vector<Case> cases = {
      // The user's own friend first, Smith in another letter case at his old address (written
      // with ".0"), Adams as the directory has her, a record with a note line.
      {"multimail",
       "Friend, Zed\n2:5020/99\n\nsmith, john\n1:2/3.0\n\nAdams, Alice Q\n1:234/567.8\nnote\n\n",
       "Friend, Zed\n2:5020/99\n\nsmith, john\n1:2/3.0\n\nAdams, Alice Q\n1:234/567.8\nnote\n\n" +
           mmAdded},
      // A book whose last record lacks its empty line, or its line end: it gets them first.
      {"multimail", "Friend, Zed\n2:5020/99\n",
       "Friend, Zed\n2:5020/99\n\nAdams, Alice Q\n1:234/567.8\n\n" + mmAdded.substr(0, 67) +
           "Smith, John\n1:2/3\n\n" + mmAdded.substr(67)},
      {"multimail", "Friend, Zed\r\n2:5020/99",
       "Friend, Zed\r\n2:5020/99\n\nAdams, Alice Q\n1:234/567.8\n\n" + mmAdded.substr(0, 67) +
           "Smith, John\n1:2/3\n\n" + mmAdded.substr(67)},
      // GoldED+: the user's macro "smith" is taken, so Smith's current address gets another.
      {"golded", "friend,Zed Friend,2:5020/99\r\nsmith,John Smith,1:2/3\r\n",
       "friend,Zed Friend,2:5020/99\r\nsmith,John Smith,1:2/3\r\n" + gedAdded},
      {"golded", "; my own\nsmith,John Smith,1:2/3,Hello",
       "; my own\nsmith,John Smith,1:2/3,Hello\r\n" + gedAdded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + (": " + c.held));
    WriteFileBytes(directory.dir / "book", c.held);
    ExpectCommand(directory, {"--export", c.format, "--output", "book"}, Expect(""));
    EXPECT_EQ(ReadFileBytes(directory.dir / "book"), c.merged);
    ExpectCommand(directory, {"--export", c.format, "--output", "book"}, Expect(""));
    EXPECT_EQ(ReadFileBytes(directory.dir / "book"), c.merged) << "the second export changed it";
    ExpectCommand(directory, {"--export", c.format, "--output", "book", "--replace"}, Expect(""));
    EXPECT_EQ(ReadFileBytes(directory.dir / "book"), directory.Run({"--export", c.format}).out);
  }
  // A book that holds everyone is written out as it stands; standard output has no book to keep.
  const std::string whole = directory.Run({"--export", "multimail"}).out;
  WriteFileBytes(directory.dir / "book", whole);
  ExpectCommand(directory, {"--export", "multimail", "--output", "book"}, Expect(""));
  EXPECT_EQ(ReadFileBytes(directory.dir / "book"), whole);
  ExpectCommand(directory, {"--export", "multimail", "--output", "-"}, Expect(whole));
}

// Damaged lines are read for what they still hold, named on standard error, and never stop the
// command; the address books leave out what has no address or no name.
TEST(DatabaseAtHand, DamagedLinesAreNamedAndReadForWhatTheyHold) {
  const std::string damaged =
      kOldHeader +
      "1:1/1             Good, One                01-01-95 10:00     1      \r\n"
      "\r\n"
      "not an address    Bad, Address             01-01-95 10:00     2      \r\n"
      "1:1/2             Bad, Date                99-99-99 99:99     3      \r\n"
      "1:1/3             Bad, Count               01-01-95 10:00   abc      \r\n"
      "1:1/4  \r\n";
  const DatabaseAtHand directory(damaged);
  const std::string errors =
      "kestran: KESTRAN.TXT:5: an empty line, passed over\n"
      "kestran: KESTRAN.TXT:6: damaged line: no address in columns 1-16\n"
      "kestran: KESTRAN.TXT:7: damaged line: no date and time in columns 44-57\n"
      "kestran: KESTRAN.TXT:8: damaged line: no counts in columns 58-69\n"
      "kestran: KESTRAN.TXT:9: damaged line: no name in columns 19-43, no date and time in "
      "columns 44-57, no counts in columns 58-69\n";
  ExpectCommand(directory, {"--export", "csv"},
                Expect("address,zone,net,node,point,name,date,messages,to_you,marked\r\n"
                       "1:1/1,1,1,1,0,\"Good, One\",1995-01-01T10:00,1,0,false\r\n"
                       "not an address,,,,,\"Bad, Address\",1995-01-01T10:00,2,0,false\r\n"
                       "1:1/2,1,1,2,0,\"Bad, Date\",,3,0,false\r\n"
                       "1:1/3,1,1,3,0,\"Bad, Count\",1995-01-01T10:00,0,0,false\r\n"
                       "1:1/4,1,1,4,0,,,0,0,false\r\n")
                    .Err(errors, 0));
  ExpectCommand(
      directory, {"--export", "multimail"},
      Expect("Bad, Count\n1:1/3\n\nBad, Date\n1:1/2\n\nGood, One\n1:1/1\n\n").Err(errors, 0));

  // Past 20 damaged lines, one line says that more follow.
  const DatabaseAtHand many(kOldHeader + std::string(25, '\n'));
  const RunResult result = many.Run({"--export", "jsonl"});
  std::string expected;
  for (int line = 4; line < 24; ++line) {
    expected += "kestran: KESTRAN.TXT:" + std::to_string(line) + ": an empty line, passed over\n";
  }
  expected += "kestran: KESTRAN.TXT: more damaged lines follow, not named one by one\n";
  ExpectRun(many.dir, result, Expect("").Err(expected, 0));
}

// A name's control characters would act on the terminal: the table shows each as "?". An empty
// directory gives the empty forms.
TEST(DatabaseAtHand, ControlCharactersAndAnEmptyDirectory) {
  const DatabaseAtHand odd(
      kOldHeader + PersonLines({"1:1/1             Evil\x1b[2J, Name\x07          01-01-95 10:00  "
                                "   1      "}),
      "CODEPAGE=\"LATIN-1\"\r\n");
  ExpectCommand(
      odd, {"--find", "evil"},
      Expect(
          kFindHeading +
          "1:1/1             Evil?[2J, Name?            1995-01-01 10:00       1       0  yes\n"));
  ExpectCommand(odd, {"--export", "jsonl"},
                Expect("{\"address\":\"1:1/1\",\"zone\":1,\"net\":1,\"node\":1,\"point\":0,"
                       "\"name\":\"Evil\\u001b[2J, Name\\u0007\",\"date\":\"1995-01-01T10:00\","
                       "\"messages\":1,\"to_you\":0,\"marked\":false}\n"));

  const DatabaseAtHand empty(kOldHeader);
  for (const auto& [format, out] : std::vector<std::pair<std::string, std::string>>{
           {"csv", "address,zone,net,node,point,name,date,messages,to_you,marked\r\n"},
           {"json", "[]\n"},
           {"jsonl", ""},
           {"multimail", ""},
           {"golded", ""},
           {"fidouser", ""}}) {
    ExpectCommand(empty, {"--export", format}, Expect(out));
  }
  ExpectCommand(empty, {"--top"}, Expect(""));
  ExpectCommand(empty, {"--find", "a"},
                Expected().Err("kestran: nobody named \"a\" in KESTRAN.TXT\n", 1));
}

// An export that cannot be written whole stops with the failure and leaves the file it would have
// replaced as it was, with nothing beside it; standard output that cannot be written is an error.
TEST(DatabaseAtHand, AnExportThatFailsLeavesTheOldFile) {
  std::string big = kOldHeader;
  for (int i = 0; i < 2000; ++i) {
    big += "1:1/" + std::to_string(i) + std::string(17 - std::to_string(i).size() - 4, ' ') +
           " Person, Many             01-01-95 10:00     1      \r\n";
  }
  const DatabaseAtHand directory(big);
  WriteFileBytes(directory.dir / "out.csv", "old\n");
  const RunResult result =
      RunKestranIn(directory.dir.path, {"--export", "csv", "--output", "out.csv"}, {}, 64 * 1024);
  ExpectRun(directory.dir, result, Expected().Err("kestran: Disk full: out.csv\n"));
  EXPECT_EQ(ReadFileBytes(directory.dir / "out.csv"), "old\n");
  EXPECT_EQ(DirectoryEntries(directory.dir.path),
            (Entries{"KESTRAN.CFG", "KESTRAN.TXT", "out.csv"}));
  // A reader that goes away ends the export without a message, as it ends cat.
  EXPECT_EQ(RunShellIn(directory.dir.path, std::string("'") + KESTRAN_BINARY +
                                               "' --export csv 2>err | head -c 10 >/dev/null"),
            0);
  EXPECT_EQ(ReadFileBytes(directory.dir / "err"), "");
  if (FileExists("/dev/full")) {
    EXPECT_EQ(RunShellIn(directory.dir.path,
                         std::string("'") + KESTRAN_BINARY + "' --export csv >/dev/full 2>err"),
              1);
    EXPECT_EQ(ReadFileBytes(directory.dir / "err"), "kestran: Disk full: standard output\n");
    EXPECT_EQ(RunShellIn(directory.dir.path,
                         std::string("'") + KESTRAN_BINARY + "' --find person >/dev/full 2>err"),
              1);
    EXPECT_EQ(ReadFileBytes(directory.dir / "err"), "kestran: Disk full: standard output\n");
  }
}

TEST(DatabaseAtHand, WrongUsesAreUsageErrors) {
  const DatabaseAtHand directory;
  for (const auto& [arguments, problem] :
       std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--find"}, "missing TEXT after --find"},
           {{"--find", ""}, "missing TEXT after --find"},
           {{"--top", "0"}, "--top takes a number from 1 to 999999999: 0"},
           {{"--export"}, "missing FORMAT after --export"},
           {{"--export", "xml"},
            "unknown export format: xml (csv, json, jsonl, multimail, golded or fidouser)"},
           {{"--export", "csv", "--output"}, "missing FILE after --output"},
           {{"--top", "--output", "x"}, "--output belongs to --export"},
           {{"--find", "a", "--top"}, "only one of --find, --top and --export: --top"},
           {{"--top", "5", "SAMPLE"}, "--top reads no packet: SAMPLE"},
           {{"--find", "x", "sample"}, "--find reads no packet: SAMPLE"},
           {{"--export", "csv", "A", "B"}, "--export reads no packet: A"},
           {{"--top", "abc"}, "--top needs a number: abc"},
           {{"--top", "5x"}, "--top needs a number: 5x"},
           {{"--top", "-3"}, "unknown option: -3"},
           {{"--current", "--top"}, "--current belongs to --find"},
           {{"--top", "--replace"}, "--replace belongs to --export"},
           {{"--find", "--current"}, "missing TEXT after --find"},
           {{"--check", "--export", "csv"}, "--check and --find, --top or --export together"}}) {
    SCOPED_TRACE(problem);
    ExpectCommand(directory, arguments,
                  Expected().Err("kestran: " + problem + "\nTry 'kestran --help'.\n", 2));
  }
}

// The commands take no lock: they read while a run holds the database's directory, which a run
// would find in use. An export never replaces the database or the configuration.
TEST(DatabaseAtHand, ReadsWhileARunHoldsTheLockAndNeverReplacesTheDatabase) {
  const DatabaseAtHand directory(kDatabase, kConfig + "UNARCHIVE=\"cp\"\r\n");
  WriteFileBytes(directory.dir / "TEST.QWK", "");
  const int held = HoldRunLock(directory.dir.path);
  ASSERT_GE(held, 0);
  const RunResult run = directory.Run({"TEST"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("another kestran run holds it"), std::string::npos) << run.err;
  ExpectCommand(
      directory, {"--find", "adams"},
      Expect(
          kFindHeading +
          "1:234/567.8       Adams, Alice Q             1995-03-14 21:07      12       3  yes\n"));
  ExpectCommand(directory, {"--export", "fidouser", "--output", "fidouser.lst"}, Expect(""));
  close(held);

  EXPECT_EQ(ReadFileBytes(directory.dir / "KESTRAN.CFG"), kConfig + "UNARCHIVE=\"cp\"\r\n");
}

// The output is never one of the files that a run keeps or removes or replaces by name, nor a link
// to one: the next run would merge it, delete it or lose its lock to it. Nothing is written.
TEST(DatabaseAtHand, TheOutputIsNoFileOfTheRuns) {
  const DatabaseAtHand directory(kDatabase,
                                 kConfig + "ADDRESSFROM=\"HEADERS\"\r\nWORKDIR=\"work\"\r\n");
  ASSERT_EQ(mkdir((directory.dir / "work").c_str(), 0755), 0);
  ASSERT_EQ(symlink("KESTRAN.TXT", (directory.dir / "link.txt").c_str()), 0);
  ASSERT_EQ(symlink("work/kestran.tmp", (directory.dir / "old.csv").c_str()), 0);
  struct Case {
    std::string output;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"KESTRAN.TXT", "the database KESTRAN.TXT"},
      {"./link.txt", "the database KESTRAN.TXT"},
      {"KESTRAN.CFG", "the configuration file KESTRAN.CFG"},
      {"KESTRAN.TXT.seen", "the database's ledger KESTRAN.TXT.seen"},
      {"KESTRAN.TXT.seen.pending", "the database's ledger KESTRAN.TXT.seen"},
      {".KESTRAN.TXT.seen.new-a1B2c3", "the database's ledger KESTRAN.TXT.seen"},
      {"messages.dat", "the work file MESSAGES.DAT"},
      {"work/Headers.Dat", "the work file HEADERS.DAT"},
      {"work/kestran.tmp", "the work file KESTRAN.TMP"},
      {"old.csv", "the work file KESTRAN.TMP"},
      {".people.csv.new-x9Y8z7", "named as a work file .NAME.new-XXXXXX"},
      {".kestran.lock", "the lock file .kestran.lock"},
      {"work/.kestran.lock", "the lock file .kestran.lock"},
  };
  const Entries before = DirectoryEntries(directory.dir.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    ExpectCommand(directory, {"--export", "csv", "--output", c.output},
                  Expected().Err("kestran: Bad file name: " + c.output + " (the output cannot be " +
                                 c.reason + ")\n"));
    EXPECT_EQ(DirectoryEntries(directory.dir.path), before);
    EXPECT_EQ(DirectoryEntries(directory.dir / "work"), Entries{});
  }
  // The ledger's folder as a first commit writes it, and any name in it.
  ASSERT_EQ(mkdir((directory.dir / "KESTRAN.TXT.seen.new").c_str(), 0755), 0);
  for (const std::string output : {"KESTRAN.TXT.seen.new", "KESTRAN.TXT.seen.new/run-1"}) {
    SCOPED_TRACE(output);
    ExpectCommand(
        directory, {"--export", "csv", "--output", output},
        Expected().Err("kestran: Bad file name: " + output +
                       " (the output cannot be the database's ledger KESTRAN.TXT.seen)\n"));
  }
  EXPECT_EQ(DirectoryEntries(directory.dir / "KESTRAN.TXT.seen.new"), Entries{});
  // A database that is not there yet: the export would become it.
  WriteFileBytes(directory.dir / "NEW.CFG", "DATABASE=\"new.txt\"\r\n");
  ExpectCommand(directory, {"-c", "NEW.CFG", "--export", "csv", "--output", "new.txt"},
                Expected().Err("kestran: Bad file name: new.txt (the output cannot be the "
                               "database new.txt)\n"));
  EXPECT_FALSE(FileExists(directory.dir / "new.txt"));
}

// A device, a FIFO or a socket is written as it stands, never replaced by a regular file: a reader
// of the FIFO gets the export, /dev/null stays the device, /dev/full reports its full disk.
TEST(DatabaseAtHand, AnOutputThatIsNoRegularFileIsWrittenAsItStands) {
  const DatabaseAtHand directory;
  const RunResult csv = directory.Run({"--export", "csv"});
  ASSERT_EQ(csv.status, 0);
  const auto isCharacterDevice = [](const char* path) {
    struct stat info {};
    return lstat(path, &info) == 0 && S_ISCHR(info.st_mode);
  };
  ASSERT_TRUE(isCharacterDevice("/dev/null"));
  ExpectCommand(directory, {"--export", "csv", "--output", "/dev/null"}, Expect(""));
  EXPECT_TRUE(isCharacterDevice("/dev/null"));
  if (isCharacterDevice("/dev/full")) {
    ExpectCommand(directory, {"--export", "csv", "--output", "/dev/full"},
                  Expected().Err("kestran: Disk full: /dev/full\n", 1));
    EXPECT_TRUE(isCharacterDevice("/dev/full"));
  }

  // The FIFO's reader is a child that copies what it reads into a file; the export's open waits
  // for it, and its end is the export's close.
  const std::string fifo = directory.dir / "people.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("people.fifo", (directory.dir / "people.csv").c_str()), 0);
  for (const char* output : {"people.fifo", "people.csv"}) {
    SCOPED_TRACE(output);
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
      const int in = open(fifo.c_str(), O_RDONLY);
      const int out = open((directory.dir / "got").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      char buffer[4096];
      ssize_t got = 0;
      while (in >= 0 && out >= 0 && (got = read(in, buffer, sizeof buffer)) > 0) {
        if (write(out, buffer, static_cast<std::size_t>(got)) != got) _exit(1);
      }
      _exit(got == 0 ? 0 : 1);
    }
    const RunResult run = directory.Run({"--export", "csv", "--output", output});
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFileBytes(directory.dir / "got"), csv.out);
    struct stat info {};
    EXPECT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(lstat((directory.dir / "people.csv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
  }

  // A socket cannot be opened as a file: the export fails and the socket stays.
  const std::string socketPath = directory.dir / "people.sock";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ExpectCommand(directory, {"--export", "csv", "--output", "people.sock"},
                Expected().Err("kestran: Path/File access error: people.sock\n", 1));
  close(listener);
  struct stat info {};
  EXPECT_EQ(lstat(socketPath.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
}

// Without a database the command stops as a run stops on a missing file; CODEPAGE takes only the
// code pages it names.
TEST(DatabaseAtHand, MissingDatabaseAndUnknownCodePage) {
  const DatabaseAtHand directory;
  ExpectCommand(directory, {"-c", "none.cfg", "--top"},
                Expected().Err("kestran: File not found: none.cfg\n"
                               "kestran: looked for " +
                               directory.dir / "none.cfg" +
                               "; a commented example is " KESTRAN_EXAMPLE_CONFIG "\n"));
  WriteFileBytes(directory.dir / "other.cfg", "DATABASE=\"OTHER.TXT\"\r\n");
  ExpectCommand(directory, {"-c", "other.cfg", "--find", "x"},
                Expected().Err("kestran: File not found: OTHER.TXT\n"));
  // A device is no database, and this one would be read without end.
  WriteFileBytes(directory.dir / "device.cfg", "DATABASE=\"/dev/zero\"\r\n");
  ExpectCommand(directory, {"-c", "device.cfg", "--top"},
                Expected().Err("kestran: Path/File access error: /dev/zero\n"));
  WriteFileBytes(directory.dir / "bad.cfg", "codepage=\"KOI8-R\"\r\n");
  ExpectCommand(
      directory, {"-c", "bad.cfg", "--top"},
      Expected().Err("kestran: bad.cfg:1: unexpected line: codepage=\"KOI8-R\" (the value "
                     "is \"CP437\", \"CP866\", \"CP850\", \"LATIN-1\" or \"UTF-8\")\n"));
}

bool CommandInstalled(const std::string& name) {
  return RunShellIn("/", "command -v " + name + " >/dev/null 2>&1") == 0;
}

// Python's own readers take the exports back: every person line of the directory, read here by
// its columns, is one CSV record and one JSON object with the same values.
const char* const kReadBack = R"(
import csv, json, sys
lines = open("KESTRAN.TXT", "rb").read().split(b"\r\n")[3:-1]
def year(two):
    return 2000 + two if two < 50 else 1900 + two
def expected(line):
    address = line[0:16].decode().strip()
    zone, rest = address.split(":")
    net, rest = rest.split("/")
    node, _, point = rest.partition(".")
    m, d, y, h, mi = line[43:45], line[46:48], line[49:51], line[52:54], line[55:57]
    return {"address": address, "zone": int(zone), "net": int(net), "node": int(node),
            "point": int(point or 0), "name": line[18:43].decode("cp866").strip(),
            "date": "%04d-%s-%sT%s:%s" % (year(int(y)), m.decode(), d.decode(), h.decode(),
                                          mi.decode()),
            "messages": int(line[57:63]), "to_you": int(line[63:69].strip() or 0),
            "marked": line[16:17] == b"*"}
want = [expected(line) for line in lines]
with open("out.csv", newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f))
as_text = [{k: str(v).lower() if isinstance(v, bool) else str(v) for k, v in w.items()}
           for w in want]
if rows != as_text:
    sys.exit("csv: %r\n!=\n%r" % (rows, as_text))
with open("out.json", encoding="utf-8") as f:
    objects = json.load(f)
if objects != want:
    sys.exit("json: %r\n!=\n%r" % (objects, want))
print(len(want))
)";

TEST(DatabaseAtHand, PythonReadsTheCsvAndJsonExportsBack) {
  if (!CommandInstalled("python3")) SKIP_OR_FAIL_IN_CI("python3 is not installed");
  const DatabaseAtHand directory;
  ASSERT_EQ(directory.Run({"--export", "csv", "--output", "out.csv"}).status, 0);
  ASSERT_EQ(directory.Run({"--export", "json", "--output", "out.json"}).status, 0);
  WriteFileBytes(directory.dir / "read_back.py", kReadBack);
  const int status = RunShellIn(directory.dir.path, "python3 read_back.py >report 2>&1");
  EXPECT_EQ(status, 0) << ReadFileBytes(directory.dir / "report");
  EXPECT_EQ(ReadFileBytes(directory.dir / "report"), "8\n");
}

// A directory built from real FidoNet echomail: the top list and a lookup as the scan left them,
// and Python reads every one of its lines back from the exports.
TEST(DatabaseAtHand, RealEchomailDirectory) {
  const std::string packet = std::string(REAL_PACKETS_DIR) + "/derived/chainik-plain.qwk";
  if (!FileExists(packet)) SKIP_OR_FAIL_IN_CI("needs " + packet);
  if (!CommandInstalled("unzip")) SKIP_OR_FAIL_IN_CI("unzip is not installed");
  if (!CommandInstalled("python3")) SKIP_OR_FAIL_IN_CI("python3 is not installed");
  TempDir dir;
  WriteFileBytes(dir / "CHAINIK.QWK", ReadFileBytes(packet));
  WriteFileBytes(dir / "KESTRAN.CFG",
                 "UNARCHIVE=\"unzip -o -C\"\r\nADDRESSFROM=\"ORIGIN\"\r\n" + kConfig);
  ASSERT_EQ(RunKestranIn(dir.path, {"CHAINIK"}).status, 0);
  ExpectRun(dir, RunKestranIn(dir.path, {"--top", "3"}),
            Expect("NAME                         MSGS    YOUR  NEWEST            ADDRESSES\n"
                   "Sokolsky, Maxim               220       6  2014-03-25 11:52  2:5020/828.777\n"
                   "Korop, Alexey                 192      31  2014-03-13 08:57  2:461/155\n"
                   "Vissarionov, Alexey           164       9  2014-04-18 15:10  2:5020/545\n"));
  ExpectRun(
      dir, RunKestranIn(dir.path, {"--find", "1519.2688"}),
      Expect(
          kFindHeading +
          "2:5020/1519.2688  Nosov, Sergey              2013-08-28 22:32       1       1  yes\n"));
  ASSERT_EQ(RunKestranIn(dir.path, {"--export", "csv", "--output", "out.csv"}).status, 0);
  ASSERT_EQ(RunKestranIn(dir.path, {"--export", "json", "--output", "out.json"}).status, 0);
  WriteFileBytes(dir / "read_back.py", kReadBack);
  EXPECT_EQ(RunShellIn(dir.path, "python3 read_back.py >report 2>&1"), 0)
      << ReadFileBytes(dir / "report");
  EXPECT_EQ(ReadFileBytes(dir / "report"), "115\n");
}

// A mail reader under tmux, on a server of the test's own, killed at the end.
struct TmuxSession {
  std::string socket = "kestran-test-" + std::to_string(getpid());
  const TempDir& dir;
  explicit TmuxSession(const TempDir& directory) : dir(directory) {}
  ~TmuxSession() { RunShellIn(dir.path, "tmux -L " + socket + " kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  int Start(const std::string& command) const {
    return RunShellIn(
        dir.path, "tmux -L " + socket + " new-session -d -s reader -x 100 -y 30 '" + command + "'");
  }
  void Keys(const std::string& keys) const {
    RunShellIn(dir.path, "tmux -L " + socket + " send-keys -t reader " + keys);
  }
  std::string Screen() const {
    RunShellIn(dir.path, "tmux -L " + socket + " capture-pane -p -t reader >screen");
    return ReadFileBytes(dir / "screen");
  }
  // The screen once it shows the text, or as it last was after a bounded number of looks.
  std::string WaitFor(const std::string& text) const {
    std::string screen;
    for (int look = 0; look < 200; ++look) {
      screen = Screen();
      if (screen.find(text) != std::string::npos) break;
      usleep(50 * 1000);
    }
    return screen;
  }
};

// MultiMail's program as Debian installs it ("mm", or "multimail" elsewhere); empty when it is not
// installed.
std::string MultiMailProgram() {
  return CommandInstalled("mm") ? "mm" : CommandInstalled("multimail") ? "multimail" : "";
}

// Starts MultiMail under tmux with a home of its own and takes it to its list of packets: in a new
// home it writes its .mmailrc and asks whether to edit it first.
void StartMultiMail(const TmuxSession& tmux, const std::string& home, const std::string& reader) {
  ASSERT_EQ(tmux.Start("env -u MMAIL HOME=" + home + " LC_ALL=C TERM=xterm " + reader), 0);
  const std::string first = tmux.WaitFor("(y/n)");
  ASSERT_NE(first.find("Edit .mmailrc now?"), std::string::npos) << first;
  tmux.Keys("n Enter");
  ASSERT_NE(tmux.WaitFor("Enter: select packet").find("Enter: select packet"), std::string::npos);
}

// MultiMail, started with a home directory of its own that holds the exported address book, opens
// the book and shows every name with its address.
TEST(DatabaseAtHand, MultiMailReadsTheExportedAddressBook) {
  if (!CommandInstalled("tmux")) SKIP_OR_FAIL_IN_CI("tmux is not installed");
  const std::string reader = MultiMailProgram();
  if (reader.empty()) SKIP_OR_FAIL_IN_CI("MultiMail (Debian's multimail, mm) is not installed");
  const DatabaseAtHand directory;
  const std::string home = directory.dir / "home";
  ASSERT_EQ(RunShellIn(directory.dir.path, "mkdir -p home/mmail"), 0);
  ASSERT_EQ(directory.Run({"--export", "multimail", "--output", "home/mmail/addressbook"}).status,
            0);
  const TmuxSession tmux(directory.dir);
  StartMultiMail(tmux, home, reader);
  if (HasFatalFailure()) return;
  tmux.Keys("A");
  const std::string book = tmux.WaitFor("2:5020/52.3");
  for (const char* row :
       {"Adams, Alice Q                  1:234/567.8", "Featherstonehaugh, Bartho       2:250/1",
        "Nosov, Sergey                   2:5020/1519.2688", "Smith, John                     1:2/3",
        "Smith, John                     2:20/30", "2:5030/15", "2:5020/52.3"}) {
    EXPECT_NE(book.find(row), std::string::npos) << row << " is not on the screen:\n" << book;
  }
  EXPECT_EQ(book.find("1:2/3.0"), std::string::npos) << book;

  // Saving an entry unchanged makes MultiMail write the whole book again, in its own order: the
  // same bytes as the export.
  const std::string bookFile = home + "/mmail/addressbook";
  const std::string exported = ReadFileBytes(bookFile);
  const auto modified = [&bookFile] {
    struct stat info {};
    stat(bookFile.c_str(), &info);
    return info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
  };
  const long long before = modified();
  tmux.Keys("E");
  ASSERT_NE(tmux.WaitFor("Name: Adams").find("Addr: 1:234/567.8"), std::string::npos);
  tmux.Keys("Enter");
  tmux.Keys("Enter");
  // MultiMail empties the file before it writes it: a look in between sees it changed and empty.
  for (int look = 0; look < 200 && (modified() == before || ReadFileBytes(bookFile) != exported);
       ++look) {
    usleep(50 * 1000);
  }
  EXPECT_NE(modified(), before) << "MultiMail did not write its address book";
  EXPECT_EQ(ReadFileBytes(bookFile), exported);
  tmux.Keys("Q");
}

// MultiMail opens a book the user kept, into which the directory was merged, and shows both the
// user's own records and the added ones.
TEST(DatabaseAtHand, MultiMailReadsAMergedAddressBook) {
  if (!CommandInstalled("tmux")) SKIP_OR_FAIL_IN_CI("tmux is not installed");
  const std::string reader = MultiMailProgram();
  if (reader.empty()) SKIP_OR_FAIL_IN_CI("MultiMail (Debian's multimail, mm) is not installed");
  const DatabaseAtHand directory;
  const std::string home = directory.dir / "home";
  ASSERT_EQ(RunShellIn(directory.dir.path, "mkdir -p home/mmail"), 0);
  const std::string own = "Zed, Friend\n2:5020/99\n\nSmith, John\n1:999/1\n\n";
  WriteFileBytes(directory.dir / "home/mmail/addressbook", own);
  ASSERT_EQ(directory.Run({"--export", "multimail", "--output", "home/mmail/addressbook"}).status,
            0);
  const std::string merged = ReadFileBytes(directory.dir / "home/mmail/addressbook");
  ASSERT_EQ(merged.substr(0, own.size()), own);
  const TmuxSession tmux(directory.dir);
  StartMultiMail(tmux, home, reader);
  if (HasFatalFailure()) return;
  tmux.Keys("A");
  const std::string book = tmux.WaitFor("2:5020/99");
  for (const char* row :
       {// the user's own records
        "Zed, Friend                     2:5020/99", "Smith, John                     1:999/1",
        // added: a person the book lacked, and Smith's current address
        "Adams, Alice Q                  1:234/567.8", "Smith, John                     2:20/30",
        "2:5020/52.3"}) {
    EXPECT_NE(book.find(row), std::string::npos) << row << " is not on the screen:\n" << book;
  }
  // Smith's older address is not added to a name the book holds.
  EXPECT_EQ(book.find("1:2/3 "), std::string::npos) << book;
  tmux.Keys("Q");
}

}  // namespace
