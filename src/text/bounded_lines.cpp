#include "text/bounded_lines.h"

namespace {

constexpr char kCtrlZ = '\x1a';

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r' || c == kCtrlZ;
}
bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

bool Fill(BoundedLines& lines) {
  if (lines.fileEnded) return false;
  lines.bufferStart += lines.filled;
  lines.error = ReadSome(*lines.file, lines.buffer.data(), lines.buffer.size(), -1, lines.filled);
  lines.position = 0;
  lines.fileEnded = lines.filled == 0;
  if (lines.error != SystemError::kNone) return false;
  return !lines.fileEnded;
}

}  // namespace

void StartBoundedLines(BoundedLines& lines, const OpenFile& file, std::size_t bufferSize,
                       const LengthRule& rule) {
  lines.file = &file;
  lines.rule = rule;
  lines.buffer.assign(bufferSize, '\0');
  lines.position = lines.filled = 0;
  lines.bufferStart = 0;
  lines.fileEnded = false;
  lines.error = SystemError::kNone;
}

bool NextBoundedLine(BoundedLines& lines) {
  lines.line.clear();
  lines.tooLong = false;
  bool started = false;  // a byte of the line has been read
  bool leading = lines.rule.leadingBlanksLeftOut;
  for (;;) {
    if (lines.position == lines.filled && !Fill(lines)) {
      return started && lines.error == SystemError::kNone;
    }
    if (!started) lines.offset = lines.bufferStart + lines.position;
    started = true;
    const char* const data = lines.buffer.data();
    std::size_t at = lines.position;
    while (leading && at < lines.filled && IsBlankOrTab(data[at])) ++at;
    if (at < lines.filled) leading = false;
    const std::size_t from = at;
    while (at < lines.filled && !IsLineEnd(data[at])) ++at;
    const std::size_t room = lines.rule.longest - lines.line.size();
    if (at - from > room) lines.tooLong = true;
    lines.line.append(data + from, at - from < room ? at - from : room);
    lines.position = at;
    if (at < lines.filled) {
      ++lines.position;
      if (data[at] == kCtrlZ && lines.rule.ctrlZEndsFile) {
        lines.fileEnded = true;
        lines.position = lines.filled;
      }
      return true;
    }
  }
}
