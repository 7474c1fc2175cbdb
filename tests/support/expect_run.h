// One check of a run's whole result, and the console and database texts that many runs share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

// The console: the banner and the first line of every run, the line that starts a save, and what
// follows "Found N people to add" when the database KESTRAN.TXT is missing (kNotFound; the save
// sounds the bell before "Found") or is there (kToDatabase).
inline const std::string kReading = "Reading configuration file...\n";
inline const std::string kConsoleStart = kBanner + kReading;
inline const std::string kSaving = "Saving new entries to disk!\n";
inline const std::string kNotFound =
    "... Database not found!\n"
    "Creating new database file KESTRAN.TXT...\n";
inline const std::string kToDatabase = " to database file KESTRAN.TXT...\n";

// The database: the heading, and the title line and the header lines of a database that an earlier
// run wrote.
inline const std::string kHeading =
    "ADDRESS           NAME                       DATE   TIME   MSGS  YOUR";
inline const std::string kOldTitle = "Kestran by JNX v1.3:  file updated 10:00:00 01-01-1995";
inline const std::string kOldHeader = kOldTitle + "\r\n\r\n" + kHeading + "\r\n";

// The summary's lines: the messages with and without an address, the new entries and the total,
// the save's first lines (`created` when the database was missing), and the messages passed over.
std::string Summary(int with, int without, int percent);
std::string Added(int added, int total);
std::string Save(int people, bool created);
std::string PassedOver(int count);

using Entries = std::vector<std::string>;

// What a run must give: its standard output, standard error and exit status always; the bytes of
// the database and the names left beside the packet (EntriesBesideThePacket) where they are set.
// A database whose title line holds the mask of MaskTitleTime is compared with the file's bytes
// masked in the same way; any other is compared with the bytes as they are.
struct Expected {
  std::string out;
  std::string err;
  int status = 0;
  std::optional<std::string> database;
  std::string databasePath = "KESTRAN.TXT";  // in the run's directory
  std::optional<Entries> left;

  Expected& Err(std::string text, int exitStatus = 1) {
    err = std::move(text);
    status = exitStatus;
    return *this;
  }
  Expected& Database(std::string bytes, std::string path = "KESTRAN.TXT") {
    database = std::move(bytes);
    databasePath = std::move(path);
    return *this;
  }
  Expected& Left(Entries names) {
    left = std::move(names);
    return *this;
  }
};

// A run that writes `out` to standard output, nothing to standard error, and ends with status 0.
inline Expected Expect(std::string out) {
  Expected expected;
  expected.out = std::move(out);
  return expected;
}

// Checks the whole result of the run in the directory; each part that differs is reported by its
// name ("standard output", "standard error", "exit status", "database", "files left").
void ExpectRun(const TempDir& dir, const RunResult& result, const Expected& expected);

// The person lines of a database, each ended by CR LF; each is checked to be 69 characters wide.
std::string PersonLines(const std::vector<std::string>& lines);
