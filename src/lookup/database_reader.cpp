#include "lookup/database_reader.h"

#include "database/person_line.h"
#include "system/terminal.h"
#include "text/blanks_and_case.h"
#include "text/failure_text.h"
#include "text/text_number.h"

namespace {

constexpr std::size_t kDamagedLinesNamed = 20;

// A count column: a whole number, or (for YOUR) blanks only.
bool CountReads(std::string_view column, bool mayBeBlank) {
  std::string_view text = TrimBlanks(column);
  if (text.empty()) return mayBeBlank;
  if (text.front() == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

void NameDamagedLine(DatabaseReader& reader, const std::string& what) {
  ++reader.damagedLines;
  if (reader.damagedLines <= kDamagedLinesNamed) {
    ReportOnStandardError(reader.path + ":" + std::to_string(reader.lineNumber) + ": " + what);
  } else if (reader.damagedLines == kDamagedLinesNamed + 1) {
    ReportOnStandardError(reader.path + ": more damaged lines follow, not named one by one");
  }
}

}  // namespace

void OpenDatabaseReader(DatabaseReader& reader, const std::string& path) {
  reader.path = path;
  const std::string found = FindExisting(path);
  StopIfFailed(OpenForReading(found, reader.file), found);
  // As a save: a directory, a device or a FIFO is no database (and some would be read forever).
  if (!IsRegularFile(reader.file)) StopWithFailure(FailureText(SystemError::kAccessError), path);
  StartLineReader(reader.lines, reader.file, path);
  reader.lineNumber = 0;
  reader.header = HeaderLines();
  reader.damagedLines = 0;
}

bool NextPersonLine(DatabaseReader& reader, DatabaseEntry& entry) {
  for (;;) {
    if (LinesEnded(reader.lines)) return false;
    ReadTextLine(reader.lines, reader.line);
    ++reader.lineNumber;
    if (IsHeaderLine(reader.header, reader.line)) continue;
    if (TrimBlanks(reader.line).empty()) {
      NameDamagedLine(reader, "an empty line, passed over");
      continue;
    }
    break;
  }
  const std::string_view line = reader.line;
  entry.lineNumber = reader.lineNumber;
  entry.address = TrimBlanks(LineColumns(line, 1, 16));
  entry.name = TrimBlanks(LineColumns(line, 19, 43));
  entry.marked = line.size() >= 17 && line[16] == '*';
  ParsePersonLine(line, entry.person);
  entry.hasAddress = ReadFidoAddress(entry.address, entry.fido);
  entry.hasDate = ReadCalendarMoment(FieldText(entry.person.dateTime), entry.moment);

  std::string missing;
  const auto lacks = [&missing](const char* what) {
    missing += missing.empty() ? "" : ", ";
    missing += what;
  };
  if (!entry.hasAddress) lacks("no address in columns 1-16");
  if (entry.name.empty()) lacks("no name in columns 19-43");
  if (!entry.hasDate) lacks("no date and time in columns 44-57");
  if (!CountReads(LineColumns(line, 58, 63), false) ||
      !CountReads(LineColumns(line, 64, 69), true)) {
    lacks("no counts in columns 58-69");
  }
  if (!missing.empty()) NameDamagedLine(reader, "damaged line: " + missing);
  return true;
}
