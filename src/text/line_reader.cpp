#include "text/line_reader.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "system/stop.h"
#include "text/failure_text.h"

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr char kCtrlZ = 26;

// Makes at least one byte available unless the file has ended; false at the end.
bool FillBuffer(LineReader& reader) {
  if (reader.position < reader.filled) return true;
  if (reader.fileEnded) return false;
  reader.bufferStart += reader.filled;
  reader.position = 0;
  StopIfFailed(
      ReadSome(*reader.file, reader.buffer.data(), reader.buffer.size(), -1, reader.filled),
      reader.path);
  if (reader.filled == 0) reader.fileEnded = true;
  return reader.filled > 0;
}

bool IsTrailer(char c) {
  return c == kCtrlZ || c == '\r' || c == '\n';
}

// True when nothing but line ends and Ctrl-Z bytes follow the Ctrl-Z at the reader's position, up
// to the end of the file. The bytes past the buffer are looked at without moving the reader, and
// where another byte is found it is remembered, so each Ctrl-Z before it is known to be ordinary.
bool OnlyTrailerFollows(LineReader& reader) {
  for (std::size_t i = reader.position + 1; i < reader.filled; ++i) {
    if (!IsTrailer(reader.buffer[i])) {
      reader.ordinaryBefore = reader.bufferStart + i;
      return false;
    }
  }
  std::vector<char> ahead(64 * 1024);
  std::uint64_t offset = reader.bufferStart + reader.filled;
  for (;;) {
    std::size_t got = 0;
    StopIfFailed(
        ReadSome(*reader.file, ahead.data(), ahead.size(), static_cast<std::int64_t>(offset), got),
        reader.path);
    if (got == 0) return true;
    for (std::size_t i = 0; i < got; ++i) {
      if (!IsTrailer(ahead[i])) {
        reader.ordinaryBefore = offset + i;
        return false;
      }
    }
    offset += got;
  }
}

// The next byte, or -1 at the end of the file. A Ctrl-Z ends the file only where nothing but line
// ends and more Ctrl-Z bytes follow it, as editors put it at the very end; elsewhere it is a byte
// of its line, and a line that holds one is never cut short there.
int PeekByte(LineReader& reader) {
  if (!FillBuffer(reader)) return -1;
  const char c = reader.buffer[reader.position];
  if (c == kCtrlZ && reader.bufferStart + reader.position >= reader.ordinaryBefore &&
      OnlyTrailerFollows(reader)) {
    reader.fileEnded = true;
    reader.bufferStart += reader.filled;
    reader.position = reader.filled = 0;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

// True when one of the eight bytes of the word is zero.
constexpr bool HasZeroByte(std::uint64_t word) {
  return ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL) != 0;
}

constexpr std::uint64_t Repeated(char c) {
  return 0x0101010101010101ULL * static_cast<unsigned char>(c);
}

bool IsSpecial(char c) {
  return c == '\r' || c == '\n' || c == '\0' || c == kCtrlZ;
}

// The first CR, LF, NUL or Ctrl-Z from p on, or end; eight bytes at a time.
const char* FindSpecial(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (HasZeroByte(word ^ Repeated('\r')) || HasZeroByte(word ^ Repeated('\n')) ||
        HasZeroByte(word) || HasZeroByte(word ^ Repeated(kCtrlZ))) {
      break;
    }
    p += 8;
  }
  while (p < end && !IsSpecial(*p)) ++p;
  return p;
}

}  // namespace

void StartLineReader(LineReader& reader, const OpenFile& file, const std::string& path) {
  reader.file = &file;
  reader.path = path;
  reader.buffer.assign(kBufferSize, '\0');
  reader.position = reader.filled = 0;
  reader.bufferStart = 0;
  reader.ordinaryBefore = 0;
  reader.fileEnded = false;
  reader.linesRead = 0;
  reader.droppedNul = false;
}

bool LinesEnded(LineReader& reader) {
  return PeekByte(reader) < 0;
}

void ReadTextLine(LineReader& reader, std::string& line) {
  line.clear();
  if (PeekByte(reader) < 0) StopWithFailure(FailureText(SystemError::kInputPastEnd), reader.path);
  ++reader.linesRead;
  reader.droppedNul = false;
  for (;;) {
    if (PeekByte(reader) < 0) return;
    // Copy the run of ordinary bytes up to the next special one in one step.
    const char* start = reader.buffer.data() + reader.position;
    const char* end = reader.buffer.data() + reader.filled;
    const char* p = FindSpecial(start, end);
    line.append(start, static_cast<std::size_t>(p - start));
    reader.position += static_cast<std::size_t>(p - start);
    if (p == end) continue;
    const char c = *p;
    if (c == kCtrlZ) {
      if (PeekByte(reader) < 0) return;  // the end of the file
      line += c;
      ++reader.position;
      continue;
    }
    ++reader.position;
    if (c == '\0') {
      reader.droppedNul = true;
      continue;
    }
    if (c == '\r' && PeekByte(reader) == '\n') ++reader.position;
    return;
  }
}
