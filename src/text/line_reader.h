// Reading a text file line by line, through a large buffer.
//
// A line ends at CR, at CR LF or at a lone LF; NUL bytes are dropped; the physical end of the file
// ends the file, and so does a Ctrl-Z that only line ends and more Ctrl-Z bytes follow (anywhere
// else a Ctrl-Z is a byte of its line); the last line needs no line end; lines have no length
// limit.
#pragma once

#include <cstdint>
#include <string>

#include "system/files.h"

struct LineReader {
  const OpenFile* file = nullptr;
  std::string path;  // named in failure messages
  std::string buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  std::uint64_t bufferStart = 0;     // where the buffer's first byte lies in the file
  std::uint64_t ordinaryBefore = 0;  // a Ctrl-Z before this offset is known to be ordinary
  bool fileEnded = false;            // a Ctrl-Z was met or the file has no more bytes
  std::uint64_t linesRead = 0;       // the number of the line read last, from 1
  bool droppedNul = false;           // the line read last held NUL bytes, which were dropped
};

// Starts reading the open file (which the caller keeps and closes).
void StartLineReader(LineReader& reader, const OpenFile& file, const std::string& path);

// True when no line is left.
bool LinesEnded(LineReader& reader);

// The next line, without its line end. Reading past the end stops the run with
// "Input past end of file".
void ReadTextLine(LineReader& reader, std::string& line);
