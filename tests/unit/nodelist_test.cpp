#include "nodelist/nodelist.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Zone, Region and Host context, every keyword, comments, damage and the Ctrl-Z at the end.
const std::string kFixture =
    ";A Fixture nodelist -- Day number 7 : 12345\r\n"
    ",9,Before_Any_Zone,Nowhere,No_One,-Unpublished-,300\r\n"
    "Zone,1,North_America,Somewhere,Zone_Coordinator,1-555-0100,9600,CM\r\n"
    ",5,Zone_Node,Here,Al_One,-Unpublished-,300\r\n"
    "Region,10,Calif,LA,Rc_Ten,-Unpublished-,300,INA:rc.example\r\n"
    "Host,102,LA_Net,LA,Nc_Two,-Unpublished-,300\r\n"
    "Hub,100,LA_Hub,LA,Hub_Guy,-Unpublished-,300\r\n"
    ",1,Plain_BBS,Van_Nuys,Pat_Plain,1-818-555-0101,33600,CM,XA\r\n"
    "pvt,2,Private,LA,Pri_Vate,-Unpublished-,300\r\n"
    "Hold,3,Held_BBS,LA,Hol_Der,-Unpublished-,300\r\n"
    "Down,4,Down_BBS,LA,Dow_Ner,-Unpublished-,300\r\n"
    "Boss,1:102/1\r\n"
    "Point,5,Not_A_Keyword,LA,X,-Unpublished-,300\r\n"
    ",99999,Too_Big,LA,X,-Unpublished-,300\r\n"
    ",,No_Number,LA,X,-Unpublished-,300\r\n"
    "Zone,2,Europe,Brussels,Zc_Two,-Unpublished-,300\r\n"
    ",2,Zone_Two_Node,Mortsel,Ward,-Unpublished-,300\r\n"
    "Host,5020,Moscow,Moscow,Nc_5020,-Unpublished-,300\r\n"
    ",400,Moscow_Hub,Moscow,Sysop_400\r\n"
    "\x1a"
    ",401,After_The_End,Moscow,X,-Unpublished-,300\r\n";

std::vector<std::string> Entries(const std::string& path) {
  std::vector<std::string> entries;
  ReadNodelist(path, [&](const NodelistEntry& entry) {
    entries.push_back(AddressText(entry.address) + " " + std::string(KeywordText(entry.keyword)) +
                      "|" + entry.systemName + "|" + entry.location + "|" + entry.sysop);
  });
  return entries;
}

TEST(Nodelist, EveryEntryWithItsFullAddress) {
  TempDir dir;
  WriteFileBytes(dir / "NODELIST.007", kFixture);
  const std::vector<std::string> expected = {
      "1:1/0 Zone|North America|Somewhere|Zone Coordinator",
      "1:1/5 |Zone Node|Here|Al One",
      "1:10/0 Region|Calif|LA|Rc Ten",
      "1:102/0 Host|LA Net|LA|Nc Two",
      "1:102/100 Hub|LA Hub|LA|Hub Guy",
      "1:102/1 |Plain BBS|Van Nuys|Pat Plain",
      "1:102/2 Pvt|Private|LA|Pri Vate",
      "1:102/3 Hold|Held BBS|LA|Hol Der",
      "1:102/4 Down|Down BBS|LA|Dow Ner",
      "2:2/0 Zone|Europe|Brussels|Zc Two",
      "2:2/2 |Zone Two Node|Mortsel|Ward",
      "2:5020/0 Host|Moscow|Moscow|Nc 5020",
      "2:5020/400 |Moscow Hub|Moscow|Sysop 400",
  };
  EXPECT_EQ(Entries(dir / "NODELIST.007"), expected);

  NodelistIndex index;
  IndexNodelist(index, dir / "NODELIST.007");
  EXPECT_EQ(index.nodes.size(), expected.size());
  NodelistEntry entry;
  ASSERT_TRUE(FindNode(index, NodeAddress{1, 102, 4}, entry));
  EXPECT_EQ(entry.keyword, NodeKeyword::kDown);
  EXPECT_EQ(entry.systemName + "|" + entry.location + "|" + entry.sysop, "Down BBS|LA|Dow Ner");
  ASSERT_TRUE(FindNode(index, NodeAddress{2, 5020, 400}, entry));
  EXPECT_EQ(entry.sysop, "Sysop 400");
  for (const NodeAddress& missing : {NodeAddress{1, 102, 5}, NodeAddress{1, 1, 9},
                                     NodeAddress{2, 5020, 401}, NodeAddress{3, 1, 0}}) {
    EXPECT_FALSE(FindNode(index, missing, entry)) << AddressText(missing);
  }
}

TEST(Nodelist, LinesTooLongAndLinesWithoutAnEnd) {
  TempDir dir;
  WriteFileBytes(dir / "LIST", "Zone,3,Z\n,1," + std::string(5000, 'x') + "\n,2,Kept\r,3," +
                                   std::string(300000, 'y') + "\n,4,Last");
  EXPECT_EQ(Entries(dir / "LIST"),
            (std::vector<std::string>{"3:3/0 Zone|Z||", "3:3/2 |Kept||", "3:3/4 |Last||"}));
}

TEST(Nodelist, TheNodeOfAnAddress) {
  const std::pair<const char*, const char*> cases[] = {{"2:5020/400", "2:5020/400"},
                                                       {"2:5020/400.12", "2:5020/400"},
                                                       {"1:1/0", "1:1/0"},
                                                       {"1:2", ""},
                                                       {"1:2/x", ""},
                                                       {"1:2/3.", ""},
                                                       {"70000:1/1", ""},
                                                       {"", ""},
                                                       {"a:b/c", ""}};
  for (const auto& [address, node] : cases) {
    NodeAddress found;
    EXPECT_EQ(NodeOfAddress(address, found) ? AddressText(found) : "", node) << address;
  }
}

// The header line of a nodelist of the date.
std::string Header(const std::string& date, int dayNumber) {
  return ";A FidoNet Nodelist for " + date + " -- Day number " + std::to_string(dayNumber) +
         " : 12345\r\nZone,1,Z,X,Y,-Unpublished-,300\r\n";
}

TEST(Nodelist, TheHeaderLinesDate) {
  struct Case {
    std::string line;
    bool header;
    NodelistDate date;
  };
  const std::vector<Case> cases = {
      {";A FidoNet Nodelist for Friday, May 2, 2014 -- Day number 122 : 22374",
       true,
       {2014, 5, 2, 122}},
      {";A Fidonet Nodelist for Thursday, December 31, 2026 -- Day number 365 : 1",
       true,
       {2026, 12, 31, 365}},
      {";A FSXNet Nodelist for Sunday, february 29, 2032 -- Day number 60 : 7",
       true,
       {2032, 2, 29, 60}},
      {";A FidoNet Nodelist for Friday, May 2, 2014 -- Day number 122", true, {2014, 5, 2, 122}},
      {";A Fixture nodelist -- Day number 7 : 12345", false, {}},
      {"Zone,1,North_America,Somewhere,Zone_Coord,-Unpublished-,300", false, {}},
      {";A FidoNet Nodelist for Friday, Mai 2, 2014 -- Day number 122 : 1", false, {}},
      {";A FidoNet Nodelist for Friday, May 32, 2014 -- Day number 122 : 1", false, {}},
      {";A FidoNet Nodelist for Friday, May 2, 20145 -- Day number 122 : 1", false, {}},
      {";A FidoNet Nodelist for Friday, May 2, 2014 -- Day number 367 : 1", false, {}},
      {";A FidoNet Nodelist for Friday, May 2, 2014 -- Day number 1220 : 1", false, {}},
      {";A FidoNet Nodelist for May 2, 2014 -- Day number 122 : 1", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    NodelistDate date;
    ASSERT_EQ(ReadNodelistHeader(c.line, date), c.header) << c.line;
    if (!c.header) continue;
    EXPECT_EQ(date.year, c.date.year) << c.line;
    EXPECT_EQ(date.month, c.date.month) << c.line;
    EXPECT_EQ(date.day, c.date.day) << c.line;
    EXPECT_EQ(date.dayNumber, c.date.dayNumber) << c.line;
  }
}

TEST(Nodelist, TheNewestByItsOwnDate) {
  const std::string may2 = Header("Friday, May 2, 2014", 122);
  const std::string none = "Zone,1,No_Header,X,Y,-Unpublished-,300\r\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::string pattern;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the latest date",
       {{"NODELIST.115", Header("Friday, April 25, 2014", 115)},
        {"NODELIST.122", may2},
        {"NODELIST.108", Header("Friday, April 18, 2014", 108)}},
       "NODELIST.*",
       "NODELIST.122"},
      {"any letter case of the pattern and the names",
       {{"nodelist.115", Header("Friday, April 25, 2014", 115)}, {"NODELIST.122", may2}},
       "Nodelist.NNN",
       "NODELIST.122"},
      {"across the turn of the year",
       {{"NODELIST.353", Header("Friday, December 19, 2014", 353)},
        {"NODELIST.360", Header("Friday, December 26, 2014", 360)},
        {"NODELIST.002", Header("Friday, January 2, 2015", 2)}},
       "NODELIST.*",
       "NODELIST.002"},
      {"an older list under a later day's name",
       {{"NODELIST.129", Header("Friday, May 10, 2013", 130)}, {"NODELIST.122", may2}},
       "NODELIST.*",
       "NODELIST.122"},
      {"no day of the year, whatever its header says",
       {{"NODELIST.400", Header("Friday, May 1, 2099", 121)},
        {"NODELIST.367", Header("Friday, May 1, 2099", 121)},
        {"NODELIST.999", Header("Friday, May 1, 2099", 121)},
        {"NODELIST.000", Header("Friday, May 1, 2099", 121)},
        {"NODELIST.122", may2}},
       "NODELIST.*",
       "NODELIST.122"},
      {"one date: the day number",
       {{"NODELIST.123", Header("Friday, May 2, 2014", 123)}, {"NODELIST.122", may2}},
       "NODELIST.*",
       "NODELIST.123"},
      {"one list in two letter cases: the first name in byte order",
       {{"nodelist.122", may2}, {"NODELIST.122", may2}},
       "NODELIST.*",
       "NODELIST.122"},
      {"a file without header is passed over",
       {{"NODELIST.130", none}, {"NODELIST.122", may2}},
       "NODELIST.*",
       "NODELIST.122"},
      {"none left", {{"NODELIST.130", none}}, "NODELIST.*", "NODELIST.*"},
      {"no such name",
       {{"NODELIST.ZIP", may2},
        {"NODELIST.1234", may2},
        {"NODELIST.12", may2},
        {"OTHER.122", may2}},
       "NODELIST.*",
       "NODELIST.*"},
      {"a named file as named", {{"NODELIST.400", none}}, "NODELIST.400", "NODELIST.400"},
      {"a named day as named",
       {{"NODELIST.130", none}, {"NODELIST.122", may2}},
       "NODELIST.130",
       "NODELIST.130"},
      {"no extension", {{"NODELIST.122", may2}}, "NODELIST", "NODELIST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, bytes] : c.files) WriteFileBytes(dir / name, bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ResolveNodelistName(dir / c.pattern), dir / c.expected);
    testing::internal::GetCapturedStderr();
  }
}

TEST(Nodelist, TheRealNodelist) {
  const std::string path = std::string(REAL_PACKETS_DIR) + "/../nodelist/NODELIST.122";
  if (!FileExists(path)) SKIP_OR_FAIL_IN_CI("needs the real nodelist " + path);
  // Its notes count 2,687 entries: 4 Zone, 33 Region, 211 Host, 171 Hub, 1,832 plain nodes, 215
  // Pvt, 115 Hold and 106 Down.
  std::map<NodeKeyword, int> counts;
  ReadNodelist(path, [&](const NodelistEntry& entry) { ++counts[entry.keyword]; });
  EXPECT_EQ(counts, (std::map<NodeKeyword, int>{{NodeKeyword::kNone, 1832},
                                                {NodeKeyword::kZone, 4},
                                                {NodeKeyword::kRegion, 33},
                                                {NodeKeyword::kHost, 211},
                                                {NodeKeyword::kHub, 171},
                                                {NodeKeyword::kPvt, 215},
                                                {NodeKeyword::kHold, 115},
                                                {NodeKeyword::kDown, 106}}));
  NodelistIndex index;
  IndexNodelist(index, path);
  NodelistEntry entry;
  ASSERT_TRUE(FindNode(index, NodeAddress{2, 2, 0}, entry));
  EXPECT_EQ(entry.keyword, NodeKeyword::kZone);
  EXPECT_EQ(entry.sysop, "Ward Dossche");
}

}  // namespace
