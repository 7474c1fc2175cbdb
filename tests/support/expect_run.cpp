#include "expect_run.h"

#include <gtest/gtest.h>

void ExpectRun(const TempDir& dir, const RunResult& result, const Expected& expected) {
  EXPECT_EQ(result.out, expected.out) << "standard output differs";
  EXPECT_EQ(result.err, expected.err) << "standard error differs";
  EXPECT_EQ(result.status, expected.status) << "exit status differs";
  if (expected.database) {
    const std::string path = dir / expected.databasePath;
    // ReadFileBytes throws for a file it cannot open, which would skip the check of the files
    // left.
    if (!FileExists(path)) {
      ADD_FAILURE() << "database differs: " << expected.databasePath << " is missing";
    } else {
      // Without a CR, find gives npos and the whole text is taken as the title.
      const std::string title = expected.database->substr(0, expected.database->find('\r'));
      const bool masked = title.find("HH:MM:SS MM-DD-YYYY") != std::string::npos;
      const std::string bytes = ReadFileBytes(path);
      EXPECT_EQ(masked ? MaskTitleTime(bytes) : bytes, *expected.database)
          << "database differs: " << expected.databasePath;
    }
  }
  if (expected.left) {
    EXPECT_EQ(EntriesBesideThePacket(dir.path), *expected.left) << "files left differ";
  }
}

std::string PersonLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // The width is checked before CR LF is added.
    EXPECT_EQ(line.size(), 69U) << "expected person line is not 69 wide: [" << line << "]";
    text += line + "\r\n";
  }
  return text;
}

std::string Summary(int with, int without, int percent) {
  return "Found " + std::to_string(with) + " messages with addresses, " + std::to_string(without) +
         " messages without  ( " + std::to_string(percent) + " % success )\n";
}

std::string Added(int added, int total) {
  const std::string start = added == 0   ? "No new entries were"
                            : added == 1 ? "1 new entry was"
                                         : " " + std::to_string(added) + " new entries were";
  return start + " added to the database   (total " + std::to_string(total) + " entries)\n";
}

std::string Save(int people, bool created) {
  return kSaving + (created ? "\aFound " : "Found ") + std::to_string(people) + " people to add" +
         (created ? kNotFound : kToDatabase);
}

std::string PassedOver(int count) {
  return count == 1 ? " 1 message counted before was passed over.\n"
                    : " " + std::to_string(count) + " messages counted before were passed over.\n";
}
