// ADDRESSFROM="HEADERS": the address that the packet's HEADERS.DAT records for each message, the
// origin rule where it records none, with packets unpacked by the default unarchiver.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "expect_run.h"
#include "qwk_writer.h"
#include "scan_fixtures.h"
#include "test_support.h"

namespace {

using scan_e2e::NewDatabaseSave;
using scan_e2e::Sent;
using scan_e2e::SentWithoutAddress;

const std::string kUnzipped = "Archive:  TEST.QWK\n  inflating: MESSAGES.DAT            \n";

// Lee's text holds no address; the others end with origin lines.
const std::vector<qwk::Message> kMessages = {
    SentWithoutAddress("Ann Lee"), Sent("Bob Kay", "2:5020/400"), Sent("Carl Ray", "3:633/1"),
    Sent("Dan Fox", "2:5020/9"), Sent("Eve Orr", "1:1/1")};

// Where each message's header lies in MESSAGES.DAT, as HEADERS.DAT names its section.
std::vector<std::string> SectionNames() {
  std::vector<std::string> names;
  std::size_t offset = qwk::kBlockSize;
  for (const qwk::Message& message : kMessages) {
    char name[32];
    std::snprintf(name, sizeof name, "[%zx]", offset);
    names.emplace_back(name);
    offset += qwk::BlockCount(message) * qwk::kBlockSize;
  }
  return names;
}

std::string Line(const std::string& address, const std::string& name) {
  std::string line = qwk::FitLeft(address, 18) + qwk::FitLeft(name, 25);
  return line + "01-15-94 12:30     1      ";
}

// What the origin rule gives alone: no address for Lee.
const std::string kOriginMarks = "?....\n";
const std::vector<std::string> kOriginPeople = {
    Line("2:5020/9", "Fox, Dan"), Line("2:5020/400", "Kay, Bob"), Line("1:1/1", "Orr, Eve"),
    Line("3:633/1", "Ray, Carl")};
const std::string kOriginSummary =
    "Found 4 messages with addresses, 1 messages without  ( 80 % success )\n"
    " 4 new entries were added to the database   (total 4 entries)\n";

struct HeadersCase {
  std::string name;
  std::optional<std::string> headersDat;  // none: the packet holds no HEADERS.DAT
  std::vector<std::string> config;
  std::string marks;
  std::string summary;
  std::vector<std::string> people;
};

void ExpectHeadersRun(const HeadersCase& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> members = {
      {"MESSAGES.DAT", qwk::BuildMessagesDat(kMessages)}};
  if (c.headersDat) members.emplace_back("HEADERS.DAT", *c.headersDat);
  WriteZipMembers(dir / "TEST.QWK", members);
  std::string config = "ADDRESSFROM=\"HEADERS\"\r\n";
  for (const std::string& line : c.config) config += line + "\r\n";
  WriteFileBytes(dir / "KESTRAN.CFG", config);
  Expected expected = Expect(kConsoleStart + kUnzipped + c.marks +
                             NewDatabaseSave(int(c.people.size())) + c.summary + "\n")
                          .Database(DatabaseHeader(true) + PersonLines(c.people))
                          .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"});
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}), expected);
}

TEST(AddressFromHeaders, TheRecordedAddressElseTheOriginLine) {
  SKIP_WITHOUT_ZIP();
  const std::vector<std::string> s = SectionNames();
  // Lee's address is in HEADERS.DAT alone; Kay's is a QWK-net path and Ray's zone is above
  // MAXZONE, so both come from their origin lines; Fox has no section; Orr's is written with "="
  // and a domain. A section for an offset that is no message header is passed over.
  const std::string headersDat = s[0] +
                                 "\r\nMessage-ID: <1@vert>\r\nSender: Ann Lee\r\n"
                                 "SenderNetAddr: 1:234/567.8\r\n"
                                 "[81]\r\nSenderNetAddr: 9:9/9\r\n" +
                                 s[1] + "\r\nSenderNetAddr: VERT/HUB\r\n" + s[2] +
                                 "\r\nSenderNetAddr:  7:1/2\r\n" + s[4] +
                                 "\r\n\tsendernetaddr = 2:5030/1@fidonet \r\n";
  ExpectHeadersRun({"every source",
                    headersDat,
                    {"MAXZONE=\"6\""},
                    ".....\n",
                    "Found 5 messages with addresses, 0 messages without  ( 100 % success )\n"
                    " 1 entries had bad zone numbers (over 6 )\n"
                    " 5 new entries were added to the database   (total 5 entries)\n",
                    {Line("2:5020/9", "Fox, Dan"), Line("2:5020/400", "Kay, Bob"),
                     Line("1:234/567.8", "Lee, Ann"), Line("2:5030/1", "Orr, Eve"),
                     Line("3:633/1", "Ray, Carl")}});
}

TEST(AddressFromHeaders, WithoutAUsableFileTheOriginRule) {
  SKIP_WITHOUT_ZIP();
  const std::vector<std::string> s = SectionNames();
  // The sections as ViSiON/3 writes them: no SenderNetAddr at all.
  const std::string fromStyle = s[0] +
                                "\r\nMessage-ID: <4.1@testbbs>\r\nTo: All\r\n"
                                "From: Ann Lee\r\nWhenWritten: 20260701024415+0000  1000\r\n";
  // Garbage, a section out of order (Lee's, after Ray's, is passed over), a line of 2 MB (no
  // address in it, but the line after it counts) and a SenderNetAddr line of 2 MB (damage: no
  // address).
  const std::string damaged = std::string("\0\xff[zz]\r\nSenderNetAddr: 8:8/8\r\n", 30) + s[2] +
                              "\nSenderNetAddr: 3:3/3\n" + s[0] + "\nSenderNetAddr: 1:1/2\n" +
                              s[3] + "\n" + std::string(2 << 20, 'x') + "\rSenderNetAddr: 5:5/5\r" +
                              s[4] + "\nSenderNetAddr: 4:4/4" + std::string(2 << 20, ' ') + "\n";
  ExpectHeadersRun(
      {"no HEADERS.DAT", std::nullopt, {}, kOriginMarks, kOriginSummary, kOriginPeople});
  ExpectHeadersRun({"From: style", fromStyle, {}, kOriginMarks, kOriginSummary, kOriginPeople});
  ExpectHeadersRun({"empty", "", {}, kOriginMarks, kOriginSummary, kOriginPeople});
  ExpectHeadersRun({"damaged",
                    damaged,
                    {},
                    kOriginMarks,
                    kOriginSummary,
                    {Line("5:5/5", "Fox, Dan"), Line("2:5020/400", "Kay, Bob"),
                     Line("1:1/1", "Orr, Eve"), Line("3:3/3", "Ray, Carl")}});
}

TEST(AddressFromHeaders, AnAddressBeyondTheFieldsLimitsIsNone) {
  SKIP_WITHOUT_ZIP();
  const std::vector<std::string> s = SectionNames();
  // Lee's 20 digits of zone would be cut to 16 columns and lose their ":", Kay's node does not fit
  // 16 bits, Ray's point makes 17 columns, Fox has a "." without a point and Orr's node is not
  // whole: each is no address, and the origin rule gives it (none for Lee). The longest that fits
  // is taken as it stands.
  const std::string headersDat =
      s[0] + "\r\nSenderNetAddr: 12345678901234567890:1/1\r\n" + s[1] +
      "\r\nSenderNetAddr: 2:5020/65536\r\n" + s[2] + "\r\nSenderNetAddr: 3:6331/1234.12345\r\n" +
      s[3] + "\r\nSenderNetAddr: 2:5020/9.\r\n" + s[4] + "\r\nSenderNetAddr: 1:1/1x\r\n";
  ExpectHeadersRun(
      {"beyond the limits", headersDat, {}, kOriginMarks, kOriginSummary, kOriginPeople});
  const std::string longest = s[0] + "\r\nSenderNetAddr: 65535:65535/6553\r\n";
  ExpectHeadersRun({"the longest",
                    longest,
                    {},
                    ".....\n",
                    "Found 5 messages with addresses, 0 messages without  ( 100 % success )\n"
                    " 5 new entries were added to the database   (total 5 entries)\n",
                    {Line("2:5020/9", "Fox, Dan"), Line("2:5020/400", "Kay, Bob"),
                     Line("65535:65535/6553", "Lee, Ann"), Line("1:1/1", "Orr, Eve"),
                     Line("3:633/1", "Ray, Carl")}});
}

TEST(AddressFromHeaders, AUsersUnarchiverThatFailsCostsAWarning) {
  SKIP_WITHOUT_ZIP();
  TempDir dir;
  WriteFileBytes(dir / "TEST.QWK", qwk::BuildMessagesDat(kMessages));
  WriteFileBytes(dir / "unpack.sh",
                 "[ \"$2\" = MESSAGES.DAT ] && exec cp \"$1\" MESSAGES.DAT\n"
                 "echo no such member >&2; exit 3\n");
  WriteFileBytes(dir / "KESTRAN.CFG", "UNARCHIVE=\"sh unpack.sh\"\r\nADDRESSFROM=\"HEADERS\"\r\n");
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kConsoleStart + kOriginMarks + NewDatabaseSave(4) + kOriginSummary + "\n")
                .Err("no such member\n"
                     "kestran: warning: HEADERS.DAT (sh unpack.sh did not extract it from "
                     "TEST.QWK: exit status 3): the addresses come from the message texts\n",
                     0)
                .Database(DatabaseHeader(true) + PersonLines(kOriginPeople))
                .Left({"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen", "unpack.sh"}));
}

TEST(AddressFromHeaders, TheDatabaseCannotBeTheWorkFile) {
  TempDir dir;
  WriteFileBytes(dir / "TEST.QWK", qwk::BuildMessagesDat(kMessages));
  WriteFileBytes(dir / "KESTRAN.CFG",
                 "UNARCHIVE=\"cp\"\r\nADDRESSFROM=\"HEADERS\"\r\nDATABASE=\"headers.dat\"\r\n");
  ExpectRun(dir, RunKestranIn(dir.path, {"TEST"}),
            Expect(kConsoleStart)
                .Err("kestran: Bad file name: headers.dat (the database cannot be the work file "
                     "HEADERS.DAT)\n")
                .Left({"KESTRAN.CFG"}));
}

TEST(AddressFromHeaders, TheRealViSiON3Packet) {
  const std::string packet = std::string(REAL_PACKETS_DIR) + "/vision3-testbbs.qwk";
  if (!FileExists(packet)) SKIP_OR_FAIL_IN_CI("needs the real packet " + packet);
  if (RunShellIn("/", "command -v unzip") != 0) SKIP_OR_FAIL_IN_CI("unzip is not installed");
  // Its HEADERS.DAT names the sender with From: and records no address; nor does the text.
  TempDir dir;
  WriteFileBytes(dir / "V3.QWK", ReadFileBytes(packet));
  WriteFileBytes(dir / "KESTRAN.CFG", "ADDRESSFROM=\"HEADERS\"\r\n");
  ExpectRun(dir, RunKestranIn(dir.path, {"v3"}),
            Expect(kConsoleStart + "Archive:  V3.QWK\n  inflating: MESSAGES.DAT            \n?\n" +
                   "Found 0 messages with addresses, 1 messages without  ( 0 % success )\n" +
                   scan_e2e::kNothingAdded + "\n")
                .Left({"KESTRAN.CFG", "V3.QWK"}));
}

}  // namespace
