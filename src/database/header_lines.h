// Which of a database's first lines are its header lines: the lines a save passes over instead of
// merging, and that the readers of the database pass over too.
#pragma once

#include <cstddef>
#include <string_view>

// Where the reading of the file's first lines stands.
struct HeaderLines {
  std::size_t lineNumber = 0;  // of the line given last, from 1
  bool titleFirst = false;     // line 1 was a title line
};

// Given each line of the file in turn from the first: true when it is a header line. Line 1 is
// one when it is the title or the heading; after a title, line 2 when it is empty, the heading or
// a title, and line 3 when it is the heading or a title. No later line is one.
bool IsHeaderLine(HeaderLines& header, std::string_view line);
