#include "scan/headers_file.h"

#include "system/terminal.h"
#include "text/blanks_and_case.h"
#include "text/failure_text.h"

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::string_view kSenderNetAddr = "SENDERNETADDR";
constexpr std::size_t kMostHexDigits = 16;  // an offset of 64 bits

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r' || c == '\x1a';
}
bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanksAndTabs(std::string_view text) {
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
  return text;
}

bool Fill(HeadersFile& headers) {
  if (headers.fileEnded) return false;
  SystemError error = SystemError::kNone;
  headers.filled =
      TryReadSome(headers.file, headers.buffer.data(), headers.buffer.size(), -1, error);
  headers.position = 0;
  headers.fileEnded = headers.filled == 0;
  // A damaged file never stops the run: what was read counts, and the rest is none.
  if (error != SystemError::kNone) {
    ReportOnStandardError("warning: " + headers.path + " is not read further (" +
                          FailureText(error) + "): the addresses come from the message texts");
  }
  return !headers.fileEnded;
}

// The next line into headers.line: its leading blanks and tabs left out, at most
// kLongestHeadersLine bytes kept, lineTooLong when more followed. False when no line is left.
bool NextLine(HeadersFile& headers) {
  headers.line.clear();
  headers.lineTooLong = false;
  bool started = false;  // a byte of the line has been read
  bool leading = true;
  for (;;) {
    if (headers.position == headers.filled && !Fill(headers)) return started;
    started = true;
    const char* const data = headers.buffer.data();
    std::size_t at = headers.position;
    while (leading && at < headers.filled && IsBlankOrTab(data[at])) ++at;
    if (at < headers.filled) leading = false;
    const std::size_t from = at;
    while (at < headers.filled && !IsLineEnd(data[at])) ++at;
    const std::size_t room = kLongestHeadersLine - headers.line.size();
    if (at - from > room) headers.lineTooLong = true;
    headers.line.append(data + from, at - from < room ? at - from : room);
    headers.position = at;
    if (at < headers.filled) {
      ++headers.position;  // the line end; a CR LF pair gives one empty line more, which is nothing
      return true;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A line that begins with "[" starts a section; it is named by an offset when the text up to the
// "]", blanks and tabs around it left out, is 1 to 16 hexadecimal digits.
void TakeSectionLine(HeadersFile& headers) {
  headers.sectionAhead = true;
  headers.sectionValid = false;
  if (headers.lineTooLong) return;
  const std::string_view line = headers.line;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return;
  const std::string_view name = TrimBlanksAndTabs(line.substr(1, close - 1));
  if (name.empty() || name.size() > kMostHexDigits) return;
  std::uint64_t offset = 0;
  for (const char c : name) {
    const int digit = HexDigit(c);
    if (digit < 0) return;
    offset = offset << 4 | static_cast<std::uint64_t>(digit);
  }
  headers.sectionValid = true;
  headers.sectionOffset = offset;
}

bool IsSenderNetAddr(std::string_view key) {
  return key.size() == kSenderNetAddr.size() && UpperCase(key) == kSenderNetAddr;
}

// Reads the lines up to the next section line (which is taken) or the end of the file; the first
// SenderNetAddr value among them goes into `address` when one is given.
void ReadSection(HeadersFile& headers, std::string* address) {
  bool found = false;
  while (NextLine(headers)) {
    const std::string_view line = headers.line;
    if (!line.empty() && line.front() == '[') {
      TakeSectionLine(headers);
      return;
    }
    if (address == nullptr || found || headers.lineTooLong) continue;
    const std::size_t separator = line.find_first_of(":=");
    if (separator == std::string_view::npos) continue;
    if (!IsSenderNetAddr(TrimBlanksAndTabs(line.substr(0, separator)))) continue;
    *address = std::string(TrimBlanksAndTabs(line.substr(separator + 1)));
    found = true;
  }
  headers.sectionAhead = false;
}

}  // namespace

void OpenHeadersFile(HeadersFile& headers, const std::string& path) {
  headers = HeadersFile();
  headers.path = path;
  if (KindOfEntry(path) == EntryKind::kNone) return;
  OwnFileCheck check;
  headers.file = OpenOwnFile(path, check);
  if (headers.file.fd < 0) {
    ReportOnStandardError("warning: " + path + " is not read (" + ReasonText(check) +
                          "): the addresses come from the message texts");
    return;
  }
  headers.buffer.resize(kBufferSize);
  headers.fileEnded = false;
  ReadSection(headers, nullptr);  // what stands before the first section
}

std::string SenderNetAddrAt(HeadersFile& headers, std::uint64_t headerOffset) {
  while (headers.sectionAhead) {
    if (headers.sectionValid && headers.sectionOffset == headerOffset) {
      std::string address;
      ReadSection(headers, &address);
      return address;
    }
    if (headers.sectionValid && headers.sectionOffset > headerOffset) return {};
    ReadSection(headers, nullptr);
  }
  return {};
}
