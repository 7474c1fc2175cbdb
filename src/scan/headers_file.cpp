#include "scan/headers_file.h"

#include "system/terminal.h"
#include "text/blanks_and_case.h"
#include "text/failure_text.h"

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::string_view kSenderNetAddr = "SENDERNETADDR";
constexpr std::size_t kMostHexDigits = 16;  // an offset of 64 bits

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanksAndTabs(std::string_view text) {
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
  return text;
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
  if (headers.lines.tooLong) return;
  const std::string_view line = headers.lines.line;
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
  // A CR LF pair gives one empty line more, which holds nothing.
  while (NextBoundedLine(headers.lines)) {
    const std::string_view line = headers.lines.line;
    if (!line.empty() && line.front() == '[') {
      TakeSectionLine(headers);
      return;
    }
    if (address == nullptr || found || headers.lines.tooLong) continue;
    const std::size_t separator = line.find_first_of(":=");
    if (separator == std::string_view::npos) continue;
    if (!IsSenderNetAddr(TrimBlanksAndTabs(line.substr(0, separator)))) continue;
    *address = std::string(TrimBlanksAndTabs(line.substr(separator + 1)));
    found = true;
  }
  headers.sectionAhead = false;
  // A file that cannot be read on holds no more sections; the scan goes on without them.
  if (headers.lines.error != SystemError::kNone) {
    ReportOnStandardError("warning: " + headers.path + " is not read further (" +
                          FailureText(headers.lines.error) +
                          "): the addresses come from the message texts");
    headers.lines.error = SystemError::kNone;
  }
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
  StartBoundedLines(headers.lines, headers.file, kBufferSize,
                    LengthRule{kLongestHeadersLine, true, false});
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
