// Reading a text file line by line, through a large buffer.
//
// A line ends at CR, at CR LF or at a lone LF; NUL bytes are dropped; a Ctrl-Z or the physical end
// of the file ends the file; the last line needs no line end; lines have no length limit.
#pragma once

#include <string>

#include "system/files.h"

struct LineReader {
  const OpenFile* file = nullptr;
  std::string path;  // named in failure messages
  std::string buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  bool fileEnded = false;  // a Ctrl-Z was met or the file has no more bytes
};

// Starts reading the open file (which the caller keeps and closes).
void StartLineReader(LineReader& reader, const OpenFile& file, const std::string& path);

// True when no line is left.
bool LinesEnded(LineReader& reader);

// The next line, without its line end. Reading past the end stops the run with
// "Input past end of file".
void ReadTextLine(LineReader& reader, std::string& line);
