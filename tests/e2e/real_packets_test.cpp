// Real QWK packets, unpacked by the default unarchiver: every run ends normally, a second run of
// the same packet passes every message over, and every person line of the database keeps its 69
// columns and reads back, so that counting the packet again finds every person again and doubles
// the counts. The packets are read where they lie and copied into a temporary directory for each
// run; the tests are skipped when the folder is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kReading = "Reading configuration file...\n";
const std::string kNeeds =
    "needs the real QWK packets (vision3-testbbs.qwk, derived/chainik-plain.qwk and "
    "derived/chainik-kludges.qwk) in " REAL_PACKETS_DIR
    "; point the tests at another folder with cmake -DKESTRAN_REAL_PACKETS=DIR";
constexpr std::size_t kPersonLineWidth = 69;

std::vector<std::string> RealPackets() {
  std::vector<std::string> packets;
  std::error_code error;
  if (!fs::is_directory(REAL_PACKETS_DIR, error)) return packets;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(REAL_PACKETS_DIR)) {
    if (entry.is_regular_file() && entry.path().extension() == ".qwk") {
      packets.push_back(entry.path().string());
    }
  }
  std::sort(packets.begin(), packets.end());
  return packets;
}

// The text between line ends "\r\n"; the text must end with one.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line without its line end: " << text.substr(start);
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> ConsoleLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The console line that begins with the text; empty when there is none.
std::string LineStartingWith(const std::string& console, const std::string& start) {
  for (const std::string& line : ConsoleLines(console)) {
    if (line.compare(0, start.size(), start) == 0) return line;
  }
  return {};
}

// A count column: blanks, then digits; blanks alone are 0.
long CountColumn(const std::string& column) {
  long value = 0;
  bool digits = false;
  for (const char c : column) {
    if (c == ' ' && !digits) continue;
    EXPECT_TRUE(c >= '0' && c <= '9') << "column \"" << column << "\"";
    value = value * 10 + (c - '0');
    digits = true;
  }
  return value;
}

// The first line of the summary.
std::string SummaryLine(const std::string& console) {
  for (const std::string& line : ConsoleLines(console)) {
    if (line.compare(0, 6, "Found ") == 0 &&
        line.find(" messages with addresses,") != std::string::npos) {
      return line;
    }
  }
  return {};
}

// Standard error of a normal run: empty, or the hint for the origin lines when fewer than half the
// messages had an address in their final block, those passed over counting as having had one (none
// when every message was passed over).
std::string ExpectedErr(const std::string& console) {
  const std::string summary = SummaryLine(console);
  int with = 0;
  int without = 0;
  if (std::sscanf(summary.c_str(), "Found %d messages with addresses, %d messages without", &with,
                  &without) != 2 ||
      with + without == 0) {
    return "";
  }
  int passed = 0;
  for (const std::string& line : ConsoleLines(console)) {
    if (line.find(" counted before w") != std::string::npos) {
      EXPECT_EQ(std::sscanf(line.c_str(), " %d message", &passed), 1) << line;
    }
  }
  const int percent = (with + passed) * 100 / (with + without + passed);
  return percent < 50 ? OriginHint(percent) : "";
}

std::string AddedLine(std::size_t added, std::size_t total) {
  const std::string tail = " added to the database   (total " + std::to_string(total) + " entries)";
  if (added == 0) return "No new entries were" + tail;
  if (added == 1) return "1 new entry was" + tail;
  return " " + std::to_string(added) + " new entries were" + tail;
}

// The line of progress marks: the first that holds nothing but the marks '.', '?' and '='.
std::size_t MarksLineStart(const std::string& console) {
  std::size_t start = 0;
  while (start < console.size()) {
    std::size_t end = console.find('\n', start);
    if (end == std::string::npos) end = console.size();
    if (end > start && console.find_first_not_of(".?=", start) >= end) return start;
    start = end + 1;
  }
  return std::string::npos;
}

std::string PassedOverLine(std::size_t passedOver) {
  if (passedOver == 1) return " 1 message counted before was passed over.";
  return " " + std::to_string(passedOver) + " messages counted before were passed over.";
}

struct PacketRun {
  RunResult result;
  bool databaseMade = false;
  std::string databaseBytes;
  std::string database;  // the time of the title line masked
  std::string ledger;
};

// Runs kestran on a copy of the packet in a fresh directory with an empty KESTRAN.CFG, once for
// each list of options given, one run after the other in that directory. Each run leaves the
// database where it wrote one, and beside it its ledger.
std::vector<PacketRun> RunPacket(const std::string& packet,
                                 const std::vector<std::vector<std::string>>& optionsOfTheRuns) {
  TempDir dir;
  const std::string name = fs::path(packet).filename().string();
  WriteFileBytes(dir / "KESTRAN.CFG", "; every setting at its default\r\n");
  WriteFileBytes(dir / name, ReadFileBytes(packet));
  std::vector<PacketRun> runs;
  for (std::vector<std::string> arguments : optionsOfTheRuns) {
    PacketRun run;
    arguments.push_back(fs::path(name).stem().string());
    run.result = RunKestranIn(dir.path, arguments);
    run.databaseMade = FileExists(dir / "KESTRAN.TXT");
    if (run.databaseMade) {
      run.databaseBytes = ReadFileBytes(dir / "KESTRAN.TXT");
      run.database = MaskTitleTime(run.databaseBytes);
    }
    std::vector<std::string> expected{"KESTRAN.CFG", name};
    if (run.databaseMade) {
      expected.push_back("KESTRAN.TXT");
      expected.push_back("KESTRAN.TXT.seen");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectoryEntries(dir.path), expected);
    if (FileExists(dir / "KESTRAN.TXT.seen")) run.ledger = LedgerBytes(dir / "KESTRAN.TXT.seen");
    runs.push_back(std::move(run));
  }
  return runs;
}

// A second run of the packet passes every counted message over, reads the others (without an
// address) again, and leaves the database and the ledger byte for byte as they were; a third with
// --count-again finds the same messages again, and every person line keeps its columns and reads
// back with its counts doubled.
TEST(RealPackets, EveryPacketRunsItsRepeatIsPassedOverAndCountingAgainDoublesTheCounts) {
  const std::vector<std::string> packets = RealPackets();
  if (packets.empty()) SKIP_OR_FAIL_IN_CI(kNeeds);

  for (const std::string& packet : packets) {
    SCOPED_TRACE(packet);
    const std::vector<PacketRun> runs = RunPacket(packet, {{}, {}, {"--count-again"}});
    ASSERT_EQ(runs.size(), 3u);
    const PacketRun& first = runs[0];
    const PacketRun& repeat = runs[1];
    const PacketRun& again = runs[2];
    const std::string name = fs::path(packet).filename().string();
    for (const PacketRun& run : runs) {
      EXPECT_LT(run.result.status, 128) << "ended by signal " << run.result.status - 128;
      EXPECT_EQ(run.result.status, 0);
      EXPECT_EQ(run.result.err, ExpectedErr(run.result.out));
      const std::string start = kBanner + kReading + "Archive:  " + name + "\n";
      EXPECT_EQ(run.result.out.compare(0, start.size(), start), 0) << run.result.out;
      EXPECT_EQ(run.result.out.substr(run.result.out.size() - 2), "\n\n");
    }
    // The first and the third run find the same messages, and pass none over.
    const std::string found = SummaryLine(first.result.out);
    EXPECT_NE(found, "");
    EXPECT_EQ(SummaryLine(again.result.out), found);
    EXPECT_EQ(first.result.out.find("counted before"), std::string::npos);
    EXPECT_EQ(again.result.out.find("counted before"), std::string::npos);

    // The repeat: a "=" for every message counted, the same "?" for every other, and the database
    // as it stands.
    int with = -1;
    int without = -1;
    ASSERT_EQ(std::sscanf(found.c_str(), "Found %d messages with addresses, %d messages without",
                          &with, &without),
              2)
        << found;
    const std::size_t marksStart = MarksLineStart(first.result.out);
    ASSERT_NE(marksStart, std::string::npos) << first.result.out;
    std::string marks =
        first.result.out.substr(marksStart, first.result.out.find('\n', marksStart) - marksStart);
    std::replace(marks.begin(), marks.end(), '.', '=');
    const std::size_t people = first.databaseMade ? SplitLines(first.database).size() - 3 : 0;
    EXPECT_EQ(repeat.result.out,
              first.result.out.substr(0, marksStart) + marks + "\n" +
                  "Found 0 messages with addresses, " + std::to_string(without) +
                  " messages without  ( 0 % success )\n" +
                  (with > 0 ? PassedOverLine(static_cast<std::size_t>(with)) + "\n" : "") +
                  AddedLine(0, people) + "\n\n");
    EXPECT_EQ(repeat.databaseMade, first.databaseMade);
    EXPECT_EQ(repeat.databaseBytes, first.databaseBytes);
    EXPECT_EQ(repeat.ledger, first.ledger);

    ASSERT_EQ(again.databaseMade, first.databaseMade);
    if (!first.databaseMade) {
      EXPECT_NE(LineStartingWith(first.result.out, "No new entries were added"), "");
      continue;
    }
    const std::vector<std::string> once = SplitLines(first.database);
    const std::vector<std::string> twice = SplitLines(again.database);
    ASSERT_GE(once.size(), 3u);
    EXPECT_EQ(first.database.substr(0, DatabaseHeader(true).size()), DatabaseHeader(true));
    EXPECT_EQ(again.database.substr(0, DatabaseHeader(false).size()), DatabaseHeader(false));
    ASSERT_EQ(twice.size(), once.size()) << "counting again lost or added person lines";
    EXPECT_NE(LineStartingWith(first.result.out, AddedLine(people, people)), "");
    EXPECT_NE(LineStartingWith(again.result.out, AddedLine(0, people)), "");

    for (std::size_t i = 3; i < once.size(); ++i) {
      SCOPED_TRACE("person line " + std::to_string(i + 1) + ": " + once[i]);
      ASSERT_EQ(once[i].size(), kPersonLineWidth);
      ASSERT_EQ(twice[i].size(), kPersonLineWidth);
      // Address, marker, name, date and time stay; MSGS and YOUR double (a blank YOUR stays blank).
      EXPECT_EQ(twice[i].substr(0, 57), once[i].substr(0, 57));
      EXPECT_EQ(CountColumn(twice[i].substr(57, 6)), 2 * CountColumn(once[i].substr(57, 6)));
      EXPECT_EQ(CountColumn(twice[i].substr(63, 6)), 2 * CountColumn(once[i].substr(63, 6)));
      EXPECT_EQ(once[i].substr(63, 6) == "      ", twice[i].substr(63, 6) == "      ");
    }
  }
}

std::string DerivedPacket(const std::string& name) {
  const std::string path = std::string(REAL_PACKETS_DIR) + "/derived/" + name;
  return FileExists(path) ? path : std::string();
}

TEST(RealPackets, ChainikPlainSummary) {
  const std::string packet = DerivedPacket("chainik-plain.qwk");
  if (packet.empty()) SKIP_OR_FAIL_IN_CI(kNeeds);
  static_assert(100 * 1621 / (1621 + 213) == 88, "the success percentage is rounded down");
  const std::vector<PacketRun> runs = RunPacket(packet, {{}});
  EXPECT_EQ(SummaryLine(runs.at(0).result.out),
            "Found 1621 messages with addresses, 213 messages without  ( 88 % success )");
}

TEST(RealPackets, ChainikKludgesSummary) {
  const std::string packet = DerivedPacket("chainik-kludges.qwk");
  if (packet.empty()) SKIP_OR_FAIL_IN_CI(kNeeds);
  const std::vector<PacketRun> runs = RunPacket(packet, {{}});
  const std::string summary = SummaryLine(runs.at(0).result.out);
  const std::string start = "Found 34 messages with addresses,";
  ASSERT_EQ(summary.compare(0, start.size(), start), 0) << summary;

  int with = -1;
  int without = -1;
  int percent = -1;
  char end = 0;
  ASSERT_EQ(std::sscanf(summary.c_str(),
                        "Found %d messages with addresses, %d messages without  ( %d %% success %c",
                        &with, &without, &percent, &end),
            4)
      << summary;
  EXPECT_EQ(end, ')');
  // No twit list and no zone limit: every one of the 1834 messages was searched.
  EXPECT_EQ(with + without, 1834) << summary;
  EXPECT_EQ(percent, 100 * with / (with + without));
  // Too few for the final block: standard error points at the origin lines.
  EXPECT_EQ(runs.at(0).result.err, OriginHint(percent));
}

}  // namespace
