#include "database/person_count.h"

#include "database/header_lines.h"
#include "system/files.h"
#include "text/line_reader.h"

std::int64_t CountPersonLines(const std::string& databasePath) {
  OpenFile file;
  if (OpenForReading(FindExisting(databasePath), file) != SystemError::kNone ||
      !IsRegularFile(file)) {
    return 0;
  }
  LineReader reader;
  StartLineReader(reader, file, databasePath);
  HeaderLines header;
  std::int64_t count = 0;
  std::string line;
  while (!LinesEnded(reader)) {
    ReadTextLine(reader, line);
    if (!IsHeaderLine(header, line)) ++count;
  }
  return count;
}
