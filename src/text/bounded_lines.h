// Reading a file line by line through a buffer, for files whose lines have a longest length worth
// keeping (HEADERS.DAT, the nodelist): memory stays bounded whatever a line's length.
//
// A line ends at CR, at LF or at Ctrl-Z (so a CR LF pair gives an empty line after the first); the
// last line needs no line end. A line keeps at most `longest` bytes, counted after its leading
// blanks and tabs when the rule leaves them out; a line that held more is too long.
#pragma once

#include <cstdint>
#include <string>

#include "system/files.h"

struct LengthRule {
  std::size_t longest = 0;
  bool leadingBlanksLeftOut = false;  // leading blanks and tabs are not kept, nor counted
  bool ctrlZEndsFile = false;         // a Ctrl-Z ends the file after the line it ends
};

struct BoundedLines {
  const OpenFile* file = nullptr;
  LengthRule rule;
  std::string buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  std::uint64_t bufferStart = 0;           // where the buffer's first byte lies in the file
  bool fileEnded = true;                   // nothing started: no lines
  SystemError error = SystemError::kNone;  // a read failed: no more lines
  // The line read last.
  std::string line;
  bool tooLong = false;
  std::uint64_t offset = 0;  // where it begins in the file
};

// Starts reading the open file (which the caller keeps and closes) from its start.
void StartBoundedLines(BoundedLines& lines, const OpenFile& file, std::size_t bufferSize,
                       const LengthRule& rule);

// Reads the next line into lines.line; false when no line is left, or when a read failed (then
// `error` says how, and the caller decides what the failure means).
bool NextBoundedLine(BoundedLines& lines);
