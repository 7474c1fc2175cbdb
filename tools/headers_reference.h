#pragma once
// The plain reading of HEADERS.DAT that the streaming reader (scan/headers_file.h) must agree
// with: the whole file in memory, split into lines, the sections listed, then looked up in rising
// order of offsets. Used by the unit tests and the fuzz target to compare the two.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace headers_reference {

struct Section {
  bool valid = false;  // named by an offset
  std::uint64_t offset = 0;
  std::string address;  // the first SenderNetAddr value
};

inline std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

inline bool ReadHex(std::string_view name, std::uint64_t& offset) {
  if (name.empty() || name.size() > 16) return false;
  offset = 0;
  for (const char c : name) {
    const std::size_t digit = std::string_view("0123456789abcdef")
                                  .find(c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c);
    if (digit == std::string_view::npos) return false;
    offset = offset * 16 + digit;
  }
  return true;
}

inline std::vector<Section> Sections(std::string_view file, std::size_t longestLine) {
  std::vector<Section> sections;
  bool inSection = false;
  bool found = false;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find_first_of(std::string_view("\r\n\x1a", 3), start);
    if (end == std::string_view::npos) end = file.size();
    std::string_view line = file.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    const bool tooLong = line.size() > longestLine;
    if (!line.empty() && line.front() == '[') {
      Section section;
      const std::size_t close = line.find(']');
      section.valid = !tooLong && close != std::string_view::npos &&
                      ReadHex(Trim(line.substr(1, close - 1)), section.offset);
      sections.push_back(section);
      inSection = true;
      found = false;
      continue;
    }
    if (!inSection || found || tooLong) continue;
    const std::size_t separator = line.find_first_of(":=");
    if (separator == std::string_view::npos) continue;
    std::string key(Trim(line.substr(0, separator)));
    for (char& c : key) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (key != "SENDERNETADDR") continue;
    sections.back().address = std::string(Trim(line.substr(separator + 1)));
    found = true;
  }
  return sections;
}

// Looks the offsets up in rising order, as the scan does: a section before the one found, or one
// whose offset is below the one asked for, is never looked at again.
inline std::vector<std::string> Lookups(const std::vector<Section>& sections,
                                        const std::vector<std::uint64_t>& offsets) {
  std::vector<std::string> found;
  std::size_t next = 0;
  for (const std::uint64_t offset : offsets) {
    std::string address;
    while (next < sections.size()) {
      const Section& section = sections[next];
      if (section.valid && section.offset > offset) break;
      ++next;
      if (section.valid && section.offset == offset) {
        address = section.address;
        break;
      }
    }
    found.push_back(address);
  }
  return found;
}

}  // namespace headers_reference
