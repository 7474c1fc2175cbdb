// The shape every database written by a save has: the title line, an empty line, the heading, then
// person lines. Used by the tests, the fuzz targets (on the files the code under test leaves
// behind) and, through kestran-database-check, by the fault scripts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::string_view kTitleStart = "Kestran by JNX v1.3:  file ";
inline constexpr std::string_view kHeadingLine =
    "ADDRESS           NAME                       DATE   TIME   MSGS  YOUR";

// The lines of a text as the program writes them (each ended by CR LF); false when the text does
// not end with CR LF. A lone CR or LF inside a line stays in that line.
inline bool SplitWrittenLines(std::string_view text, std::size_t& count, std::string_view* lines,
                              std::size_t capacity) {
  count = 0;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) return false;
    if (count < capacity) lines[count] = text.substr(0, end);
    ++count;
    text.remove_prefix(end + 2);
  }
  return true;
}

// True when the text starts with a title line written by this version of the program: the prefix,
// "created" or "updated", a blank and "HH:MM:SS MM-DD-YYYY", then CR LF.
inline bool StartsWithTitleLine(std::string_view text) {
  if (text.substr(0, kTitleStart.size()) != kTitleStart) return false;
  text.remove_prefix(kTitleStart.size());
  if (text.substr(0, 8) != "created " && text.substr(0, 8) != "updated ") return false;
  text.remove_prefix(8);
  constexpr std::string_view kShape = "99:99:99 99-99-9999\r\n";
  if (text.size() < kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == '9' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i]) return false;
  }
  return true;
}

// Empty when the text is a whole database that the program wrote from people it read: the title
// line, the empty line, the heading, then person lines of exactly 69 characters holding no CR, LF,
// NUL or Ctrl-Z, every line ended by CR LF. Otherwise what is wrong, for a message.
inline std::string WholeDatabaseProblem(std::string_view database) {
  if (!StartsWithTitleLine(database)) return "no title line";
  std::size_t lineNumber = 0;
  while (!database.empty()) {
    ++lineNumber;
    const std::size_t end = database.find("\r\n");
    if (end == std::string_view::npos)
      return "line " + std::to_string(lineNumber) + " has no CR LF";
    const std::string_view line = database.substr(0, end);
    database.remove_prefix(end + 2);
    if (lineNumber == 1) continue;
    if (lineNumber == 2 && !line.empty()) return "the second line is not empty";
    if (lineNumber == 3 && line != kHeadingLine) return "the third line is not the heading";
    if (lineNumber <= 3) continue;
    if (line.size() != 69 || line.find_first_of(std::string_view("\r\n\0\x1a", 4)) != line.npos) {
      return "line " + std::to_string(lineNumber) + " is not a person line: " + std::string(line);
    }
  }
  return lineNumber < 3 ? "fewer than three lines" : "";
}
