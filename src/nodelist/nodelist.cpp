#include "nodelist/nodelist.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "system/files.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "text/blanks_and_case.h"
#include "text/bounded_lines.h"
#include "text/failure_text.h"
#include "text/fido_address.h"
#include "text/text_number.h"

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::size_t kLongestLine = 4096;
constexpr int kDaysInLongestYear = 366;
// Enough for any header line; a longer first line is no header.
constexpr std::size_t kLongestHeader = 512;

struct KeywordName {
  std::string_view text;
  NodeKeyword keyword;
};
constexpr KeywordName kKeywords[] = {
    {"", NodeKeyword::kNone},     {"Zone", NodeKeyword::kZone}, {"Region", NodeKeyword::kRegion},
    {"Host", NodeKeyword::kHost}, {"Hub", NodeKeyword::kHub},   {"Pvt", NodeKeyword::kPvt},
    {"Hold", NodeKeyword::kHold}, {"Down", NodeKeyword::kDown}};

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r' || c == '\x1a';
}

// A number of 1 to 5 digits that fits 16 bits.
bool ReadNumber(std::string_view text, std::uint16_t& value) {
  if (text.empty() || text.size() > 5) return false;
  std::uint32_t number = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (number > 0xFFFF) return false;
  value = static_cast<std::uint16_t>(number);
  return true;
}

// The comma-separated field after `from`; `from` moves past it.
std::string_view NextField(std::string_view line, std::size_t& from) {
  if (from > line.size()) return {};
  const std::size_t comma = std::min(line.find(',', from), line.size());
  const std::string_view field = line.substr(from, comma - from);
  from = comma + 1;
  return field;
}

std::string Blanked(std::string_view field) {
  std::string text(field);
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// The system name, location and sysop of an entry's line.
void TakeNames(std::string_view line, NodelistEntry& entry) {
  std::size_t from = 0;
  NextField(line, from);
  NextField(line, from);
  entry.systemName = Blanked(NextField(line, from));
  entry.location = Blanked(NextField(line, from));
  entry.sysop = Blanked(NextField(line, from));
}

// The zone and net that the lines before have set.
struct Context {
  bool zoneSeen = false;
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
};

// The line as an entry, in the context of the lines before it, which it may change.
bool TakeEntry(std::string_view line, Context& context, NodelistEntry& entry) {
  if (line.empty() || line.front() == ';') return false;
  std::size_t from = 0;
  const std::string_view keywordText = NextField(line, from);
  const auto* keyword =
      std::find_if(std::begin(kKeywords), std::end(kKeywords),
                   [&](const KeywordName& k) { return SameLetters(k.text, keywordText); });
  std::uint16_t number = 0;
  if (keyword == std::end(kKeywords) || !ReadNumber(NextField(line, from), number)) return false;
  entry.keyword = keyword->keyword;
  switch (entry.keyword) {
    case NodeKeyword::kZone:
      context = Context{true, number, number};
      entry.address = NodeAddress{number, number, 0};
      return true;
    case NodeKeyword::kRegion:
    case NodeKeyword::kHost:
      if (!context.zoneSeen) return false;
      context.net = number;
      entry.address = NodeAddress{context.zone, number, 0};
      return true;
    default:
      if (!context.zoneSeen) return false;
      entry.address = NodeAddress{context.zone, context.net, number};
      return true;
  }
}

// A device or a FIFO named as the nodelist could be read without end.
OpenFile OpenNodelist(const std::string& path) {
  OpenFile file;
  StopIfFailed(OpenForReading(path, file), path);
  if (!IsRegularFile(file)) {
    StopWithFailure(FailureText(SystemError::kAccessError), path + " (not a regular file)");
  }
  return file;
}

// The file's entries one after another, each with the offset where its line begins; lines longer
// than kLongestLine are passed over.
template <typename Each>
void WalkEntries(const std::string& path, bool withNames, Each each) {
  const OpenFile file = OpenNodelist(path);
  BoundedLines lines;
  StartBoundedLines(lines, file, kBufferSize, LengthRule{kLongestLine, false, true});
  Context context;
  NodelistEntry entry;
  while (NextBoundedLine(lines)) {
    if (lines.tooLong || !TakeEntry(lines.line, context, entry)) continue;
    if (withNames) TakeNames(lines.line, entry);
    each(entry, lines.offset);
  }
  StopIfFailed(lines.error, path);
}

bool Before(const NodeAddress& a, const NodeAddress& b) {
  if (a.zone != b.zone) return a.zone < b.zone;
  if (a.net != b.net) return a.net < b.net;
  return a.node < b.node;
}

// The day of the year of a name that is the base, ".", and three digits from 001 to 366; -1 for
// any other name.
int DayNumber(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + 4 || !SameLetters(name.substr(0, base.size()), base) ||
      name[base.size()] != '.') {
    return -1;
  }
  int day = 0;
  for (const char c : name.substr(base.size() + 1)) {
    if (!IsDigit(c)) return -1;
    day = day * 10 + (c - '0');
  }
  return day >= 1 && day <= kDaysInLongestYear ? day : -1;
}

// Takes the text from the front of `text` when it begins with it, in any letter case.
bool Take(std::string_view& text, std::string_view expected) {
  if (text.size() < expected.size() || !SameLetters(text.substr(0, expected.size()), expected)) {
    return false;
  }
  text.remove_prefix(expected.size());
  return true;
}

// Takes a number of 1 to `most` digits from the front of `text`.
bool TakeNumber(std::string_view& text, std::size_t most, int& value) {
  std::size_t length = 0;
  value = 0;
  while (length < text.size() && length < most && IsDigit(text[length])) {
    value = value * 10 + (text[length] - '0');
    ++length;
  }
  if (length == 0 || (length < text.size() && IsDigit(text[length]))) return false;
  text.remove_prefix(length);
  return true;
}

// The first line of the file, at most kLongestHeader bytes; false when it cannot be read, with
// `error` set to why.
bool ReadFirstLine(const std::string& path, std::string& line, SystemError& error) {
  OpenFile file;
  error = OpenForReading(path, file);
  if (error != SystemError::kNone) return false;
  line.assign(kLongestHeader, '\0');
  std::size_t got = 0;
  error = ReadSome(file, line.data(), line.size(), 0, got);
  if (error != SystemError::kNone) return false;
  line.resize(got);
  line.resize(
      static_cast<std::size_t>(std::find_if(line.begin(), line.end(), IsLineEnd) - line.begin()));
  return true;
}

}  // namespace

std::string_view KeywordText(NodeKeyword keyword) {
  for (const KeywordName& k : kKeywords) {
    if (k.keyword == keyword) return k.text;
  }
  return {};
}

std::string AddressText(const NodeAddress& address) {
  return AddressText(FidoAddress{address.zone, address.net, address.node, 0});
}

bool NodeOfAddress(std::string_view address, NodeAddress& node) {
  AddressParts parts;
  std::uint16_t point = 0;
  return SplitAddress(address, parts) && ReadNumber(parts.zone, node.zone) &&
         ReadNumber(parts.net, node.net) && ReadNumber(parts.node, node.node) &&
         (parts.point.empty() || ReadNumber(parts.point, point));
}

bool ReadNodelistHeader(std::string_view line, NodelistDate& date) {
  static constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};
  // ";A" and the network's name before " Nodelist for ".
  if (!Take(line, ";A ")) return false;
  std::size_t at = 0;
  while (at < line.size() && !SameLetters(line.substr(at, 14), " Nodelist for ")) ++at;
  if (at == line.size()) return false;
  line.remove_prefix(at + 14);
  // The weekday, then the month's name.
  const std::size_t comma = line.find(", ");
  if (comma == std::string_view::npos || comma == 0) return false;
  line.remove_prefix(comma + 2);
  date.month = 0;
  for (int month = 0; month < 12 && date.month == 0; ++month) {
    if (Take(line, kMonths[month])) date.month = month + 1;
  }
  return date.month != 0 && Take(line, " ") && TakeNumber(line, 2, date.day) && date.day >= 1 &&
         date.day <= 31 && Take(line, ", ") && TakeNumber(line, 4, date.year) &&
         Take(line, " -- Day number ") && TakeNumber(line, 3, date.dayNumber) &&
         date.dayNumber >= 1 && date.dayNumber <= kDaysInLongestYear;
}

std::string ResolveNodelistName(const std::string& name) {
  const PathParts parts = SplitPath(name);
  const std::string_view file = parts.name;
  if (file.size() < 2) return name;
  std::string_view base;
  if (file.substr(file.size() - 2) == ".*") {
    base = file.substr(0, file.size() - 2);
  } else if (file.size() >= 4 && SameLetters(file.substr(file.size() - 4), ".NNN")) {
    base = file.substr(0, file.size() - 4);
  } else {
    return name;
  }
  struct Found {
    NodelistDate date;
    std::string name;
  };
  std::vector<Found> found;
  for (std::string& entry : DirectoryNames(parts.directory)) {
    const std::string path = parts.directory + entry;
    if (DayNumber(entry, base) < 0 || KindOfEntry(FollowLinks(path)) != EntryKind::kRegular) {
      continue;
    }
    // The names' day numbers go round the year and a stray file may have any: the list's own date
    // says which is the newest.
    std::string line;
    SystemError error = SystemError::kNone;
    Found candidate{{}, std::move(entry)};
    if (!ReadFirstLine(path, line, error)) {
      ReportOnStandardError("warning: " + path + " is passed over: " + FailureText(error));
    } else if (!ReadNodelistHeader(line, candidate.date)) {
      ReportOnStandardError("warning: " + path +
                            " is passed over: its first line is no nodelist header");
    } else {
      found.push_back(std::move(candidate));
    }
  }
  if (found.empty()) return name;
  const auto key = [](const Found& f) {
    return std::make_tuple(f.date.year, f.date.month, f.date.day, f.date.dayNumber);
  };
  // The latest; of several alike, the first name in byte order.
  const Found* newest = &found.front();
  for (const Found& f : found) {
    if (key(f) > key(*newest) || (key(f) == key(*newest) && f.name < newest->name)) newest = &f;
  }
  return parts.directory + newest->name;
}

void ReadNodelist(const std::string& path, const std::function<void(const NodelistEntry&)>& each) {
  WalkEntries(path, true, [&](const NodelistEntry& entry, std::uint64_t) { each(entry); });
}

void IndexNodelist(NodelistIndex& index, const std::string& path) {
  index.path = path;
  index.nodes.clear();
  index.file = OpenNodelist(path);
  WalkEntries(path, false, [&](const NodelistEntry& entry, std::uint64_t offset) {
    if (index.nodes.size() == kMostIndexedNodes) {
      StopWithText("the nodelist " + path + " holds more than " +
                   std::to_string(kMostIndexedNodes) + " entries: it is no nodelist");
    }
    index.nodes.push_back(IndexedNode{offset, entry.address, entry.keyword});
  });
  std::stable_sort(
      index.nodes.begin(), index.nodes.end(),
      [](const IndexedNode& a, const IndexedNode& b) { return Before(a.address, b.address); });
}

const IndexedNode* FindIndexedNode(const NodelistIndex& index, const NodeAddress& address) {
  const auto found = std::lower_bound(
      index.nodes.begin(), index.nodes.end(), address,
      [](const IndexedNode& node, const NodeAddress& key) { return Before(node.address, key); });
  if (found == index.nodes.end() || Before(address, found->address)) return nullptr;
  return &*found;
}

bool FindNode(const NodelistIndex& index, const NodeAddress& address, NodelistEntry& entry) {
  const IndexedNode* node = FindIndexedNode(index, address);
  if (node == nullptr) return false;
  std::string line(kLongestLine, '\0');
  std::size_t got = 0;
  StopIfFailed(ReadSome(index.file, line.data(), line.size(),
                        static_cast<std::int64_t>(node->lineOffset), got),
               index.path);
  line.resize(got);
  line.resize(
      static_cast<std::size_t>(std::find_if(line.begin(), line.end(), IsLineEnd) - line.begin()));
  entry.address = node->address;
  entry.keyword = node->keyword;
  TakeNames(line, entry);
  return true;
}
