// kestran-fuzz-seeds DIR: writes the seed corpus of the fuzz targets into DIR/scan_fuzz,
// DIR/config_fuzz, DIR/merge_fuzz, DIR/headers_fuzz and DIR/nodelist_fuzz (which must exist). The
// layouts of the inputs are described at the top of each target.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "qwk_writer.h"

namespace {

std::string directory;

void Seed(const std::string& target, const std::string& name, std::string_view bytes) {
  qwk::WriteBytes(directory + "/" + target + "/" + name, bytes);
}

std::string Options(std::uint8_t options) {
  return std::string(1, static_cast<char>(options));
}

void ScanSeeds() {
  const std::vector<qwk::Message> plain = {
      qwk::FidoMessage("ALICE ADAMS", "ALL", "1:1/1"),
      qwk::FidoMessage("BOB BAKER", "SYSOP", "1:2/2", "02-03-94", "11:00"),
      qwk::FidoMessage("bob baker", "sysop", "1:2/2", "01-03-94", "09:00"),
      qwk::FidoMessage("KONRAD ZUSE", "ALL", "2:250/1.7", "12-31-99", "23:59"),
  };
  qwk::Message without;
  without.from = "NOBODY HOME";
  without.text = "No address in here.\n\n--- GoldED+\n * Origin: Nowhere at all\n";

  std::vector<qwk::Message> first = plain;
  first.push_back(without);
  Seed("scan_fuzz", "plain", Options(0) + qwk::BuildMessagesDat(first));
  Seed("scan_fuzz", "merge-old-database", Options(0x30) + qwk::BuildMessagesDat(plain));

  // The origin line wrapped over two blocks, and a message whose last block has a second address.
  qwk::Message wrapped = qwk::FidoMessage("CAROL CLARK", "ALL", "2:2/2");
  wrapped.text =
      std::string(100, 'x') + "\n" + qwk::FidoText("Body text.", "A long BBS name", "2:2/2");
  qwk::Message quoted = qwk::FidoMessage("DAVE DAVIS", "ALL", "3:3/3");
  quoted.text = std::string(200, '.') + " see 9:9/9 or 4:4/4.1 " + quoted.text;
  Seed("scan_fuzz", "origin", Options(0x08) + qwk::BuildMessagesDat({wrapped, quoted, plain[0]}));

  // One message with its kludge lines (one cut by a byte 227 inside it), SEEN-BY and PATH lines,
  // and the same message without them, which the text identity takes for the same.
  qwk::Message kludged = qwk::FidoMessage("FAY FOX", "ALL", "2:5020/1");
  const std::string body = kludged.text;
  kludged.text = "\x01MSGID: 2:5020/1 1\n\x01REPLYTO 2:5020/1 \x82\xE3\xA0\n\x01PID: x\n\n" + body +
                 "SEEN-BY: 5020/1 2\n\x01PATH: 5020/1\n";
  qwk::Message bare = kludged;
  bare.text = body;
  Seed("scan_fuzz", "kludges", Options(0x08) + qwk::BuildMessagesDat({kludged, bare, plain[0]}));

  // A zone above MAXZONE 6, a twit, and a name that comes out empty.
  std::vector<qwk::Message> zones = {
      qwk::FidoMessage("EVE EVANS", "ALL", "7:7/7"), qwk::FidoMessage("BOB BAKER", "ALL", "1:2/2"),
      qwk::FidoMessage("JOHN SMITH", "ALL", "1:3/3"), qwk::FidoMessage("", "ALL", "1:4/4")};
  Seed("scan_fuzz", "maxzone-twits", Options(0x05) + qwk::BuildMessagesDat(zones));

  // A merge into the old line whose date-time is refused, with a work directory.
  Seed("scan_fuzz", "bad-old-date",
       Options(0x60) + qwk::BuildMessagesDat({qwk::FidoMessage("DAVE DAVIS", "ALL", "3:3/3")}));
  // A refused date-time in the packet, merged within the table.
  Seed("scan_fuzz", "bad-packet-date",
       Options(0x80) +
           qwk::BuildMessagesDat({qwk::FidoMessage("EVE EVANS", "ALL", "4:4/4", "13-01-94"),
                                  qwk::FidoMessage("EVE EVANS", "ALL", "4:4/4", "01-01-94")}));

  // Odd block counts: zero, negative, blanks between digits, letters after digits, far too big.
  std::vector<qwk::Message> counts;
  for (const char* field : {"0", "-3", "&H2", "1", "2", "12abc ", " 1 2  ", "999999"}) {
    qwk::Message message = qwk::FidoMessage("FRED FOX", "ALL", "5:5/5");
    message.blockCountField = field;
    counts.push_back(message);
  }
  Seed("scan_fuzz", "block-counts", Options(0x80) + qwk::BuildMessagesDat(counts));

  // 505 one-block messages whose subject holds the address: the table fills up and a save runs
  // in the middle of the packet.
  std::vector<qwk::Message> many;
  for (int i = 0; i < 505; ++i) {
    qwk::Message message;
    message.from = "SENDER " + std::to_string(i % 503);
    message.subject = "1:" + std::to_string(100 + i % 503) + "/1";
    many.push_back(message);
  }
  Seed("scan_fuzz", "table-full", Options(0x20) + qwk::BuildMessagesDat(many));
}

void ConfigSeeds() {
  Seed("config_fuzz", "all-keys",
       "QWKPATH=\"/var/qwk\"\r\nDATABASE=\"Kestran.Txt\"\r\nWORKDIR=\"/tmp/work\"\r\n"
       "UNARCHIVE=\"unzip -o\"\r\nYOURNAME=\"SYSOP\" \"Jo Doe\" \"\r\nMAXZONE=\" 1 2\"\r\n"
       "TWIT=\"SMITH, JOHN\"\r\nTWIT=\"BAKER*\"\r\nADDRESSFROM=\"ORIGIN\"\r\n");
  Seed("config_fuzz", "comments-lf",
       "; comment\n  maxzone=\"&H1F\"\n\n# another\nyourname=\"ALL\n\x1aTWIT=\"X\"");
  Seed("config_fuzz", "unexpected", "UNARCHIVE=\"true\"\r\nCOLOR=\"BLUE\"\r\n");
  Seed("config_fuzz", "short-value", "QWKPATH=\r\n");
  Seed("config_fuzz", "addressfrom-bad", "ADDRESSFROM=\"ELSEWHERE\"\r\n");
  Seed("config_fuzz", "headers-nodelist",
       "ADDRESSFROM=\"headers\"\r\nNODELIST=\"/srv/fido/NODELIST.*\"\r\n");
  std::string twits;
  for (int i = 0; i < 101; ++i) twits += "TWIT=\"NAME " + std::to_string(i) + "\"\r\n";
  Seed("config_fuzz", "many-twits", twits);
  Seed("config_fuzz", "nul-cr", std::string("MAXZONE=\"1.5E1\"\r\0\rDATA\0BASE=\"a b\"\r", 33));
}

// One table person of merge_fuzz: name and address letters are looked up in its alphabets.
std::string Person(std::string_view name, std::string_view address, int dateChoice, int your,
                   int msgs) {
  constexpr std::string_view kNameLetters = "AB, ab\xE9Z09.-'\"Yz";
  constexpr std::string_view kAddressLetters = "0123:/.9 -1*:/12";
  unsigned nameBits = 0;
  unsigned addressBits = 0;
  for (std::size_t i = 0; i < name.size(); ++i)
    nameBits |= unsigned(kNameLetters.find(name[i])) << (4 * i);
  for (std::size_t i = 0; i < address.size(); ++i) {
    addressBits |= unsigned(kAddressLetters.find(address[i])) << (4 * i);
  }
  std::string bytes;
  bytes += static_cast<char>((name.size() - 1) | ((address.size() - 1) << 2) |
                             (static_cast<std::size_t>(dateChoice) << 4));
  bytes += static_cast<char>(nameBits & 255);
  bytes += static_cast<char>(nameBits >> 8);
  bytes += static_cast<char>(addressBits & 255);
  bytes += static_cast<char>(addressBits >> 8);
  bytes += static_cast<char>(your | ((msgs - 1) << 2));
  return bytes;
}

std::string Line(std::string_view address, bool marked, std::string_view name,
                 std::string_view dateTime, std::string_view counts) {
  return qwk::FitLeft(address, 16) + (marked ? "* " : "  ") + qwk::FitLeft(name, 25) +
         std::string(dateTime.substr(0, 8)) + " " + std::string(dateTime.substr(8)) +
         std::string(counts) + "\r\n";
}

void MergeSeeds() {
  const std::string title = "Kestran by JNX v1.3:  file updated 10:00:00 01-01-1995\r\n\r\n";
  const std::string heading =
      "ADDRESS           NAME                       DATE   TIME   MSGS  YOUR\r\n";
  const std::string lines = Line("1:2/", false, "A, B", "01-15-9412:30", "     3      ") +
                            Line("1:2/", true, "B, A", "01-15-9412:30", "     2     1") +
                            Line("12", false, "Z", "99-99-9999:99", "     7      ");
  const std::string people =
      Person("A, B", "1:2/", 1, 1, 1) + Person("B, A", "1:2/", 0, 0, 2) + Person("A", "0", 2, 0, 1);
  Seed("merge_fuzz", "merge", Options(2) + people + title + heading + lines);
  Seed("merge_fuzz", "old-layout", Options(2) + people + heading + lines);
  Seed("merge_fuzz", "not-a-database", Options(2) + people + "Some other text\nmore\n");
  Seed("merge_fuzz", "short-title", Options(2) + people + title);
  Seed("merge_fuzz", "empty-old", Options(0) + Person("A, B", "1:2/", 1, 1, 1));
  Seed("merge_fuzz", "no-database", Options(0x0A) + people);
  Seed("merge_fuzz", "linked", Options(0x12) + people + title + heading + lines);
  Seed("merge_fuzz", "refused-date",
       Options(1) + Person("Z", "12", 0, 0, 1) + Person("Z", "12", 12, 0, 1) + title + heading +
           lines);
  Seed("merge_fuzz", "ctrl-z-lf", Options(2) + people + title + heading + "1:2/ \n\x1a" + lines);
}

void HeadersSeeds() {
  // Step 0x40 from 0 (the options byte 0), so that 0x80 and 0xc0 are asked for.
  Seed("headers_fuzz", "plain",
       Options(0) +
           "[80]\r\nMessage-ID: <1@vert>\r\nSender: Ann Lee\r\nSenderNetAddr: 1:234/567.8\r\n"
           "[c0]\r\nSenderNetAddr: VERT/HUB\r\n[100]\r\nsendernetaddr = 2:5030/1@fidonet\r\n");
  Seed("headers_fuzz", "from-style",
       Options(0) +
           "[80]\r\nMessage-ID: <4.1@testbbs>\r\nTo: All\r\nFrom: Felonius\r\n"
           "WhenWritten: 20260701024415+0000  1000\r\n");
  Seed("headers_fuzz", "damaged",
       Options(1) +
           std::string("\0\xff[zz]\nSenderNetAddr: 8:8/8\n[180]\nSenderNetAddr: 3:3/3\n", 55) +
           "[80]\rSenderNetAddr: 1:1/2\r[ 200 ]\n" + std::string(1100, 'x') +
           "\nSenderNetAddr:\t5:5/5 \x1a[280\nSenderNetAddr: 6:6/6\n");
}

void NodelistSeeds() {
  Seed("nodelist_fuzz", "zones",
       ";A Fixture nodelist -- Day number 7 : 12345\r\n"
       ",9,Before_Any_Zone,Nowhere,No_One,-Unpublished-,300\r\n"
       "Zone,1,North_America,Somewhere,Zone_Coordinator,1-555-0100,9600,CM\r\n"
       "Region,10,Calif,LA,Rc_Ten,-Unpublished-,300\r\n"
       ",7,Region_Node,LA,Al_One,-Unpublished-,300\r\n"
       "Host,102,LA_Net,LA,Nc_Two,-Unpublished-,300\r\n"
       "Hub,100,LA_Hub,LA,Hub_Guy,-Unpublished-,300\r\n"
       ",1,Plain_BBS,Van_Nuys,Pat_Plain,1-818-555-0101,33600,CM,XA\r\n"
       "Pvt,2,Private,LA,Pri_Vate,-Unpublished-,300\r\n"
       "Hold,3,Held_BBS,LA,Hol_Der,-Unpublished-,300\r\n"
       "Down,4,Down_BBS,LA,Dow_Ner,-Unpublished-,300\r\n"
       ",1,Same_Address_Again,LA,X,-Unpublished-,300\r\n"
       "Zone,2,Europe,Brussels,Zc_Two,-Unpublished-,300\r\n"
       "host,5020,Moscow,Moscow,Nc_5020\n,400,Moscow_Node,Moscow,Sysop_400\r,99999,Big\r\n\x1a"
       ",401,After,X,Y\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestran-fuzz-seeds DIR\n");
    return 2;
  }
  directory = argv[1];
  ScanSeeds();
  ConfigSeeds();
  MergeSeeds();
  HeadersSeeds();
  NodelistSeeds();
  return 0;
}
