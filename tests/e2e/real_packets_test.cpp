// Real QWK packets, unpacked by the default unarchiver: every run ends normally, every person line
// of the database keeps its 69 columns and reads back, so that a second run of the same packet
// finds every person again and doubles the counts. The packets are read where they lie and copied
// into a temporary directory for each run; the tests are skipped when the folder is not there.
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
// messages had an address in their final block.
std::string ExpectedErr(const std::string& console) {
  const std::string summary = SummaryLine(console);
  const std::size_t open = summary.rfind("( ");
  if (open == std::string::npos) return "";
  const int percent = std::atoi(summary.c_str() + open + 2);
  return percent < 50 ? OriginHint(percent) : "";
}

std::string AddedLine(std::size_t added, std::size_t total) {
  const std::string tail = " added to the database   (total " + std::to_string(total) + " entries)";
  if (added == 0) return "No new entries were" + tail;
  if (added == 1) return "1 new entry was" + tail;
  return " " + std::to_string(added) + " new entries were" + tail;
}

struct PacketRun {
  RunResult result;
  bool databaseMade = false;
  std::string database;  // the time of the title line masked
};

struct TwoRuns {
  PacketRun first;
  PacketRun second;
};

// Runs kestran twice on a copy of the packet in a fresh directory with an empty KESTRAN.CFG.
TwoRuns RunPacketTwice(const std::string& packet) {
  TempDir dir;
  const std::string name = fs::path(packet).filename().string();
  WriteFileBytes(dir / "KESTRAN.CFG", "; every setting at its default\r\n");
  WriteFileBytes(dir / name, ReadFileBytes(packet));
  TwoRuns runs;
  for (PacketRun* run : {&runs.first, &runs.second}) {
    run->result = RunKestranIn(dir.path, {fs::path(name).stem().string()});
    run->databaseMade = FileExists(dir / "KESTRAN.TXT");
    if (run->databaseMade) run->database = MaskTitleTime(ReadFileBytes(dir / "KESTRAN.TXT"));
    std::vector<std::string> expected{"KESTRAN.CFG", name};
    if (run->databaseMade) expected.push_back("KESTRAN.TXT");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectoryEntries(dir.path), expected);
  }
  return runs;
}

TEST(RealPackets, EveryPacketRunsAndItsDatabaseReadsBack) {
  const std::vector<std::string> packets = RealPackets();
  if (packets.empty()) SKIP_OR_FAIL_IN_CI(kNeeds);

  for (const std::string& packet : packets) {
    SCOPED_TRACE(packet);
    const TwoRuns runs = RunPacketTwice(packet);
    const std::string name = fs::path(packet).filename().string();
    for (const PacketRun* run : {&runs.first, &runs.second}) {
      EXPECT_LT(run->result.status, 128) << "ended by signal " << run->result.status - 128;
      EXPECT_EQ(run->result.status, 0);
      EXPECT_EQ(run->result.err, ExpectedErr(run->result.out));
      const std::string start = kBanner + kReading + "Archive:  " + name + "\n";
      EXPECT_EQ(run->result.out.compare(0, start.size(), start), 0) << run->result.out;
      EXPECT_EQ(run->result.out.substr(run->result.out.size() - 2), "\n\n");
    }
    // Both runs find the same messages.
    const std::string found = SummaryLine(runs.first.result.out);
    EXPECT_NE(found, "");
    EXPECT_EQ(SummaryLine(runs.second.result.out), found);

    ASSERT_EQ(runs.first.databaseMade, runs.second.databaseMade);
    if (!runs.first.databaseMade) {
      EXPECT_NE(LineStartingWith(runs.first.result.out, "No new entries were added"), "");
      continue;
    }
    const std::vector<std::string> first = SplitLines(runs.first.database);
    const std::vector<std::string> second = SplitLines(runs.second.database);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(runs.first.database.substr(0, DatabaseHeader(true).size()), DatabaseHeader(true));
    EXPECT_EQ(runs.second.database.substr(0, DatabaseHeader(false).size()), DatabaseHeader(false));
    ASSERT_EQ(second.size(), first.size()) << "the second run lost or added person lines";
    const std::size_t people = first.size() - 3;
    EXPECT_NE(LineStartingWith(runs.first.result.out, AddedLine(people, people)), "");
    EXPECT_NE(LineStartingWith(runs.second.result.out, AddedLine(0, people)), "");

    for (std::size_t i = 3; i < first.size(); ++i) {
      SCOPED_TRACE("person line " + std::to_string(i + 1) + ": " + first[i]);
      ASSERT_EQ(first[i].size(), kPersonLineWidth);
      ASSERT_EQ(second[i].size(), kPersonLineWidth);
      // Address, marker, name, date and time stay; MSGS and YOUR double (a blank YOUR stays blank).
      EXPECT_EQ(second[i].substr(0, 57), first[i].substr(0, 57));
      EXPECT_EQ(CountColumn(second[i].substr(57, 6)), 2 * CountColumn(first[i].substr(57, 6)));
      EXPECT_EQ(CountColumn(second[i].substr(63, 6)), 2 * CountColumn(first[i].substr(63, 6)));
      EXPECT_EQ(first[i].substr(63, 6) == "      ", second[i].substr(63, 6) == "      ");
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
  const TwoRuns runs = RunPacketTwice(packet);
  EXPECT_EQ(SummaryLine(runs.first.result.out),
            "Found 1621 messages with addresses, 213 messages without  ( 88 % success )");
}

TEST(RealPackets, ChainikKludgesSummary) {
  const std::string packet = DerivedPacket("chainik-kludges.qwk");
  if (packet.empty()) SKIP_OR_FAIL_IN_CI(kNeeds);
  const TwoRuns runs = RunPacketTwice(packet);
  const std::string summary = SummaryLine(runs.first.result.out);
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
  EXPECT_EQ(runs.first.result.err, OriginHint(percent));
}

}  // namespace
