// HEADERS.DAT, the packet's own record of each message: an INI-style file with one section per
// message, named by the offset of the message's header in MESSAGES.DAT in hexadecimal ("[80]" for
// the first message), holding lines "Key: value". The scan asks for the messages in the order of
// their offsets, and the file is read forward alongside it, once, through a small buffer: memory
// stays bounded whatever the file holds, and a damaged file costs no more than one reading.
#pragma once

#include <cstdint>
#include <string>

#include "system/files.h"
#include "text/bounded_lines.h"

struct HeadersFile {
  OpenFile file;
  std::string path;
  BoundedLines lines;  // no file: no lines, so no sections
  // The section whose header line was read last and whose lines come next.
  bool sectionAhead = false;
  bool sectionValid = false;  // its name is an offset
  std::uint64_t sectionOffset = 0;
};

// A line longer than this (after its leading blanks and tabs) is damage and holds nothing the scan
// reads; one that begins with "[" still starts a section, which holds nothing.
constexpr std::size_t kLongestHeadersLine = 1024;

// Opens the file for reading alongside the scan. A missing file has no sections; a file that is
// not the regular file of this user the unpacking put there is not read, with a warning.
void OpenHeadersFile(HeadersFile& headers, const std::string& path);

// The value of the first SenderNetAddr line (the key in any letter case, ":" or "=" after it,
// blanks and tabs around the value left out) of the section for the message header at the offset;
// empty when the file holds none. Offsets must be asked for in rising order: the sections before
// the offset are passed over for good, so a section that stands after a section of a higher offset
// is never found.
std::string SenderNetAddrAt(HeadersFile& headers, std::uint64_t headerOffset);
