#include "database/line_merge.h"

#include <utility>

#include "database/header_lines.h"
#include "system/files.h"
#include "system/terminal.h"
#include "text/failure_text.h"

void WriteDatabaseLine(Saves& saves, std::string_view line) {
  WriteLine(saves.writer, line);
  ++saves.totalEntries;
}

void WriteHeader(Saves& saves, const std::string& titleLine) {
  WriteLine(saves.writer, titleLine);
  WriteLine(saves.writer, "");
  WriteLine(saves.writer, DatabaseHeading);
}

bool NextOldLine(const Saves& saves, OldLines& old, std::string& line) {
  if (old.kept < old.headerLines.size()) {
    line = std::move(old.headerLines[old.kept++]);
    return true;
  }
  if (old.reader == nullptr || LinesEnded(*old.reader)) return false;
  ReadTextLine(*old.reader, line);
  // The line is merged as read, its columns shifted where the NULs stood: the user is told which.
  // Only the old database can hold one; the work files are written from lines read.
  if (old.reader->droppedNul) {
    ReportOnStandardError("warning: " + saves.databasePath + ":" +
                          std::to_string(old.reader->linesRead) +
                          ": NUL bytes dropped from the line: " + line);
  }
  return true;
}

OldHeader ReadOldHeader(OldLines& old, std::string& shown) {
  HeaderLines header;
  std::string line;
  ReadTextLine(*old.reader, line);
  if (IsHeaderLine(header, line) && !header.titleFirst) return OldHeader::kOldLayout;
  if (header.titleFirst) {
    ReadTextLine(*old.reader, line);
    if (!IsHeaderLine(header, line)) old.headerLines.push_back(line);
    ReadTextLine(*old.reader, line);
    if (!IsHeaderLine(header, line)) old.headerLines.push_back(line);
  } else {
    old.headerLines.push_back(line);
  }
  if (header.titleFirst && line == DatabaseHeading) return OldHeader::kCurrent;
  shown = line;
  return OldHeader::kNotADatabase;
}

void StartOldLines(Saves& saves, const OpenFile& file, const std::string& path, OldLines& old) {
  StopIfFailed(SeekToStart(file), saves.databasePath);
  StartLineReader(saves.oldLines, file, path);
  old.reader = &saves.oldLines;
  std::string shown;
  ReadOldHeader(old, shown);
}
