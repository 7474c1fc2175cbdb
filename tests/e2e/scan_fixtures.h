// Building blocks for the end-to-end tests of the packet scan: packets, configurations and the
// fixed pieces of the console text a run writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "qwk_writer.h"
#include "test_support.h"

namespace scan_e2e {

// What every run writes before the first progress mark.
inline const std::string kRunStart =
    "\nKESTRAN version 1.3 by Venmoor\n"
    "Reading configuration file...\n";

// The pieces of a save's console text. A save that finds no database sounds the bell first.
inline const std::string kSaving = "Saving new entries to disk!\n";
inline const std::string kNotFound =
    "... Database not found!\n"
    "Creating new database file KESTRAN.TXT...\n";
inline const std::string kToDatabase = " to database file KESTRAN.TXT...\n";

// The summary line of a run that added nobody to an absent database, and the run's last line.
inline const std::string kNothingAdded =
    "No new entries were added to the database   (total 0 entries)\n";
inline const std::string kRunEnd = "\n";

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

// Person lines as the database holds them, each checked to be 69 characters wide and ended with
// CR LF.
inline std::string PersonLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.size(), 69U) << "expected person line is not 69 wide: [" << line << "]";
    text += line + "\r\n";
  }
  return text;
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

inline const std::vector<std::string> kConfigAndDatabase{"KESTRAN.CFG", "KESTRAN.TXT"};
inline const std::vector<std::string> kConfigOnly{"KESTRAN.CFG"};

}  // namespace scan_e2e
