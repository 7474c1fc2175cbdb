// Building blocks for the end-to-end tests of the packet scan: packets, configurations, the fixed
// pieces of the console text a run writes, and the table row of one run.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "expect_run.h"
#include "qwk_writer.h"
#include "test_support.h"

namespace scan_e2e {

// The summary line of a run that added nobody to an absent database, and the run's last line.
inline const std::string kNothingAdded =
    "No new entries were added to the database   (total 0 entries)\n";
inline const std::string kRunEnd = "\n";

// The start of a save into a database that is not there yet: the bell, then the count.
inline std::string NewDatabaseSave(int people) {
  return kSaving + "\aFound " + std::to_string(people) + " people to add" + kNotFound;
}

// A message whose text is a short FidoNet body with an origin line naming the address.
inline qwk::Message Sent(std::string from, std::string_view address, std::string to = "SYSOP") {
  qwk::Message message;
  message.from = std::move(from);
  message.to = std::move(to);
  message.text = qwk::FidoText("Hello there, how are you?", "Some BBS", address);
  return message;
}

// A message whose text holds no address at all.
inline qwk::Message SentWithoutAddress(std::string from, std::string to = "SYSOP") {
  qwk::Message message;
  message.from = std::move(from);
  message.to = std::move(to);
  message.text = "Nothing to see here.\n\n--- GoldED+\n * Origin: Nowhere at all\n";
  return message;
}

inline qwk::Message Dated(qwk::Message message, std::string date, std::string time) {
  message.date = std::move(date);
  message.time = std::move(time);
  return message;
}

// "S" and the number with three digits: names that sort in the order of their numbers.
inline std::string Numbered(const char* prefix, int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%03d", prefix, number);
  return text;
}

// Writes KESTRAN.CFG with the extra lines, each ended by CR LF. The unarchiver is cp: the packet
// TEST.QWK is the message file itself, and "cp TEST.QWK MESSAGES.DAT" unpacks it.
inline void WriteConfig(const TempDir& dir, const std::vector<std::string>& extraLines = {}) {
  std::string config = "UNARCHIVE=\"cp\"\r\n";
  for (const std::string& line : extraLines) config += line + "\r\n";
  WriteFileBytes(dir / "KESTRAN.CFG", config);
}

// Lays out the packet TEST.QWK holding the message file and KESTRAN.CFG, and runs the program on
// the packet TEST.
inline RunResult RunScan(const TempDir& dir, std::string_view messagesDat,
                         const std::vector<std::string>& extraConfig = {}) {
  WriteConfig(dir, extraConfig);
  WriteFileBytes(dir / "TEST.QWK", messagesDat);
  return RunKestranIn(dir.path, {"TEST"});
}

// The database's lines without their CR LF ends.
inline std::vector<std::string> DatabaseLines(const std::string& database) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < database.size()) {
    const std::size_t end = database.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(database.substr(start));
      break;
    }
    lines.push_back(database.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

inline const Entries kConfigOnly{"KESTRAN.CFG"};
// What a completed run leaves beside the configuration: the database and its ledger, where a
// message was counted.
inline const Entries kConfigDatabaseAndLedger{"KESTRAN.CFG", "KESTRAN.TXT", "KESTRAN.TXT.seen"};

// One run on a packet TEST.QWK in a fresh directory: the message file, the configuration's extra
// lines, the console between the first line and the run's last line, and the person lines of the
// database it creates (none: it leaves no database).
struct ScanCase {
  std::string name;
  std::string messagesDat;
  std::vector<std::string> config;
  std::string console;
  std::vector<std::string> people;
  std::string err = "";  // on standard error
};

// Runs the case and checks its whole result: the console, standard error, status 0, the new
// database and the files left (the configuration, and the database and its ledger where a message
// was counted: a message that added nobody is not recorded).
inline void ExpectScan(const ScanCase& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  const RunResult result = RunScan(dir, c.messagesDat, c.config);
  Expected expected = Expect(kConsoleStart + c.console + kRunEnd).Err(c.err, 0);
  if (c.people.empty()) {
    expected.Left(kConfigOnly);
  } else {
    expected.Database(DatabaseHeader(true) + PersonLines(c.people)).Left(kConfigDatabaseAndLedger);
  }
  ExpectRun(dir, result, expected);
}

}  // namespace scan_e2e
