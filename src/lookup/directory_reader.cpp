#include "lookup/directory_reader.h"

#include "database/person_line.h"
#include "system/terminal.h"
#include "text/blanks_and_case.h"
#include "text/starts_with.h"
#include "text/text_number.h"

namespace {

constexpr std::size_t kDamagedLinesNamed = 20;

// Digits up to the end or the stop character, within 32 bits.
bool ReadNumber(std::string_view& text, char stop, std::uint32_t& number) {
  std::size_t i = 0;
  std::uint64_t value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > 0xFFFFFFFFu) return false;
    ++i;
  }
  if (i == 0) return false;
  if (i < text.size() && text[i] != stop) return false;
  number = static_cast<std::uint32_t>(value);
  text.remove_prefix(i < text.size() ? i + 1 : i);
  return true;
}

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

// True for the header lines a save passes over: the title and the empty line after it on lines 1
// and 2, the heading on line 1 or 3.
bool IsHeaderLine(DirectoryReader& reader) {
  bool& titleSeen = reader.titleSeen;
  const std::string& line = reader.line;
  if (reader.lineNumber == 1) {
    titleSeen = StartsWith(line, TitlePrefix);
    return titleSeen || line == DatabaseHeading;
  }
  if (!titleSeen || reader.lineNumber > 3) return false;
  if (reader.lineNumber == 2) {
    if (line == DatabaseHeading) titleSeen = false;  // the header ends with it
    return line.empty() || line == DatabaseHeading;
  }
  return line == DatabaseHeading;
}

void NameDamagedLine(DirectoryReader& reader, const std::string& what) {
  ++reader.damagedLines;
  if (reader.damagedLines <= kDamagedLinesNamed) {
    ReportOnStandardError(reader.path + ":" + std::to_string(reader.lineNumber) + ": " + what);
  } else if (reader.damagedLines == kDamagedLinesNamed + 1) {
    ReportOnStandardError(reader.path + ": more damaged lines follow, not named one by one");
  }
}

}  // namespace

bool ReadFidoAddress(std::string_view text, FidoAddress& address) {
  FidoAddress read;
  if (!ReadNumber(text, ':', read.zone) || text.empty()) return false;
  if (!ReadNumber(text, '/', read.net) || text.empty()) return false;
  const std::size_t dot = text.find('.');
  std::string_view node = text.substr(0, dot);
  if (!ReadNumber(node, '\0', read.node) || !node.empty()) return false;
  if (dot != std::string_view::npos) {
    std::string_view point = text.substr(dot + 1);
    if (!ReadNumber(point, '\0', read.point) || !point.empty()) return false;
  }
  address = read;
  return true;
}

std::string AddressText(const FidoAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}

void OpenDirectory(DirectoryReader& reader, const std::string& path) {
  reader.path = path;
  reader.file = OpenForReading(FindExisting(path));
  // As a save: a directory, a device or a FIFO is no database (and some would be read forever).
  if (!IsRegularFile(reader.file)) StopWithFailure("Path/File access error", path);
  StartLineReader(reader.lines, reader.file, path);
  reader.lineNumber = 0;
  reader.damagedLines = 0;
}

bool NextPersonLine(DirectoryReader& reader, DirectoryEntry& entry) {
  for (;;) {
    if (LinesEnded(reader.lines)) return false;
    ReadTextLine(reader.lines, reader.line);
    ++reader.lineNumber;
    if (reader.lineNumber <= 3 && IsHeaderLine(reader)) continue;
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
  if (reader.lines.droppedNul) lacks("NUL bytes dropped");
  if (!missing.empty()) NameDamagedLine(reader, "damaged line: " + missing);
  return true;
}
