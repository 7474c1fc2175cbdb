#include "database/person_count.h"

#include "database/person_line.h"
#include "system/files.h"
#include "text/line_reader.h"
#include "text/starts_with.h"

std::int64_t CountPersonLines(const std::string& databasePath) {
  int error = 0;
  const OpenFile file = TryOpenForReading(FindExisting(databasePath), error);
  if (file.fd < 0 || !IsRegularFile(file)) return 0;
  LineReader reader;
  StartLineReader(reader, file, databasePath);
  std::int64_t count = 0;
  std::string line;
  if (LinesEnded(reader)) return 0;
  ReadTextLine(reader, line);
  if (line != DatabaseHeading) {
    if (StartsWith(line, TitlePrefix)) {
      if (LinesEnded(reader)) return 0;
      ReadTextLine(reader, line);
      if (!line.empty() && line != DatabaseHeading && !StartsWith(line, TitlePrefix)) ++count;
      if (LinesEnded(reader)) return count;
      ReadTextLine(reader, line);
    }
    if (line != DatabaseHeading && !StartsWith(line, TitlePrefix)) ++count;
  }
  for (; !LinesEnded(reader); ++count) ReadTextLine(reader, line);
  return count;
}
