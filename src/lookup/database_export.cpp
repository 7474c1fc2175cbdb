#include "lookup/database_export.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_set>

#include "text/blanks_and_case.h"
#include "text/text_number.h"

namespace {

constexpr std::size_t kMostMacroBytes = 19;     // GoldED+ keeps a macro of up to 19 characters
constexpr std::size_t kFidoUserNameWidth = 40;  // the address stands after column 40
constexpr std::size_t kFidoUserRecord = 60;     // each line 60 characters and CR LF

bool IsAsciiLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string LowerLetters(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerLetter(c);
  return lower;
}

// ---- CSV and JSON ----

bool NeedsQuotes(const std::string& text) {
  for (char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void AppendCsvField(const std::string& text, std::string& out) {
  if (!NeedsQuotes(text)) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendJsonString(const std::string& text, std::string& out) {
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendJsonObject(const std::vector<ExportField>& fields, std::string& out) {
  out += '{';
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    out += fields[i].name;
    out += "\":";
    switch (fields[i].kind) {
      case FieldKind::kText:
        AppendJsonString(fields[i].text, out);
        break;
      case FieldKind::kNone:
        out += "null";
        break;
      default:
        out += fields[i].text;
    }
  }
  out += '}';
}

void AppendCsvRow(const std::vector<ExportField>& fields, bool header, std::string& out) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    if (header) {
      out += fields[i].name;  // the names need no quotes
    } else {
      AppendCsvField(fields[i].text, out);
    }
  }
  out += "\r\n";
}

void ExportRecords(DatabaseReader& reader, CodePage& codePage, const NodelistIndex* nodelist,
                   ExportFormat format, ExportTarget& target) {
  std::vector<ExportField> fields;
  std::string out;
  DatabaseEntry entry;
  bool first = true;
  while (NextPersonLine(reader, entry)) {
    FillExportFields(entry, codePage, nodelist, fields);
    out.clear();
    if (format == ExportFormat::kCsv) {
      if (first) AppendCsvRow(fields, true, out);
      AppendCsvRow(fields, false, out);
    } else {
      if (format == ExportFormat::kJson) out += first ? "[\n" : ",\n";
      AppendJsonObject(fields, out);
      if (format == ExportFormat::kJsonLines) out += '\n';
    }
    first = false;
    ExportWrite(target, out);
  }
  if (format == ExportFormat::kCsv && first) {
    FillExportFields(entry, codePage, nodelist, fields);  // the header of an empty directory
    out.clear();
    AppendCsvRow(fields, true, out);
    ExportWrite(target, out);
  }
  if (format == ExportFormat::kJson) ExportWrite(target, first ? "[]\n" : "\n]\n");
}

// ---- the address books ----

// A person as an address book holds one: the name's bytes as the packets gave them (the readers
// show them in the code page they read mail in) and the address in the readers' own form.
struct BookEntry {
  std::string name;
  FidoAddress address;
};

// MultiMail reads records of a name line, an address line and lines up to an empty one; it sorts
// them by name without regard to the case of A-Z and takes one name and address (letter case
// aside) only once. An address of zone 0 is no address to it.
void ExportMultiMail(DatabaseReader& reader, ExportTarget& target) {
  std::vector<BookEntry> book;
  DatabaseEntry entry;
  while (NextPersonLine(reader, entry)) {
    if (!entry.hasAddress || entry.fido.zone == 0 || entry.name.empty()) continue;
    book.push_back(BookEntry{std::string(entry.name), entry.fido});
  }
  std::vector<std::string> lowered(book.size());
  std::vector<std::size_t> order(book.size());
  for (std::size_t i = 0; i < book.size(); ++i) {
    lowered[i] = LowerLetters(book[i].name);
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (lowered[a] != lowered[b]) return lowered[a] < lowered[b];
    return AddressBefore(book[a].address, book[b].address);
  });
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    if (k > 0) {
      const std::size_t before = order[k - 1];
      if (lowered[before] == lowered[i] && SameAddress(book[before].address, book[i].address)) {
        continue;
      }
    }
    ExportWrite(target, book[i].name + "\n" + AddressText(book[i].address) + "\n\n");
  }
}

// GoldED+ reads its NAMESFILE line by line, each line what follows ADDRESSMACRO in its
// configuration: macro, name and address between commas. The name is the netmail form, first
// name first, since a comma would end it.
void ExportGoldEd(DatabaseReader& reader, ExportTarget& target) {
  std::unordered_set<std::string> macros;
  std::vector<FidoAddress> addressesOfName;
  std::string lastName;
  DatabaseEntry entry;
  while (NextPersonLine(reader, entry)) {
    if (!entry.hasAddress || entry.name.empty()) continue;
    if (entry.name != lastName) {
      lastName = std::string(entry.name);
      addressesOfName.clear();
    }
    // "1:2/3" and "1:2/3.0" are one address to the reader.
    if (std::any_of(addressesOfName.begin(), addressesOfName.end(),
                    [&](const FidoAddress& seen) { return SameAddress(seen, entry.fido); })) {
      continue;
    }
    addressesOfName.push_back(entry.fido);
    const std::string base = MacroBase(entry.name);
    std::string macro = base.substr(0, kMostMacroBytes);
    for (unsigned number = 2; macros.count(macro) != 0; ++number) {
      const std::string suffix = std::to_string(number);
      macro = base.substr(0, kMostMacroBytes - suffix.size()) + suffix;
    }
    macros.insert(macro);
    ExportWrite(target,
                macro + "," + FirstNameFirst(entry.name) + "," + AddressText(entry.fido) + "\r\n");
  }
}

// FIDOUSER.LST: lines of 60 characters and CR LF, the name ("Last, First") on the left, the
// address ending in column 60 (its readers take what follows the last blank), sorted without
// regard to the case of A-Z for their binary search; a line that differs from another only in
// letter case is written once.
void ExportFidoUser(DatabaseReader& reader, ExportTarget& target) {
  std::vector<std::string> lines;
  DatabaseEntry entry;
  while (NextPersonLine(reader, entry)) {
    if (!entry.hasAddress || entry.name.empty()) continue;
    std::string line(entry.name);
    line.resize(kFidoUserNameWidth, ' ');
    const std::string address = AddressText(entry.fido);
    line.append(kFidoUserRecord - kFidoUserNameWidth - address.size(), ' ');
    line += address;
    lines.push_back(LowerLetters(line) + line);  // the key, then the line itself
  }
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return a.compare(0, kFidoUserRecord, b, 0, kFidoUserRecord) < 0;
  });
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0 && lines[i].compare(0, kFidoUserRecord, lines[i - 1], 0, kFidoUserRecord) == 0) {
      continue;
    }
    ExportWrite(target, std::string_view(lines[i]).substr(kFidoUserRecord, kFidoUserRecord));
    ExportWrite(target, "\r\n");
  }
}

}  // namespace

bool ExportFormatNamed(std::string_view name, ExportFormat& format) {
  struct Named {
    std::string_view name;
    ExportFormat format;
  };
  static constexpr Named kFormats[] = {
      {"csv", ExportFormat::kCsv},         {"json", ExportFormat::kJson},
      {"jsonl", ExportFormat::kJsonLines}, {"multimail", ExportFormat::kMultiMail},
      {"golded", ExportFormat::kGoldEd},   {"fidouser", ExportFormat::kFidoUser}};
  for (const Named& named : kFormats) {
    if (named.name == name) {
      format = named.format;
      return true;
    }
  }
  return false;
}

std::string IsoDateTime(const CalendarMoment& moment) {
  std::string text;
  AssignIsoDateTime(moment, text);
  return text;
}

void AssignIsoDateTime(const CalendarMoment& moment, std::string& text) {
  // Written digit by digit: a million lines are exported in well under a second.
  text.assign("0000-00-00T00:00");
  const auto put = [&text](std::size_t at, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
      text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(0, moment.year, 4);
  put(5, moment.month, 2);
  put(8, moment.day, 2);
  put(11, moment.hour, 2);
  put(14, moment.minute, 2);
}

bool FindNodeOfEntry(const NodelistIndex& nodelist, const DatabaseEntry& entry,
                     NodelistEntry& node) {
  NodeAddress address;
  return entry.hasAddress && NodeOfAddress(entry.address, address) &&
         FindNode(nodelist, address, node);
}

void FillExportFields(const DatabaseEntry& entry, CodePage& codePage, const NodelistIndex* nodelist,
                      std::vector<ExportField>& fields) {
  static const char* const kNames[] = {"address", "zone",     "net",      "node",   "point",
                                       "name",    "date",     "messages", "to_you", "marked",
                                       "system",  "location", "sysop"};
  constexpr std::size_t kLineFields = 10;
  fields.resize(nodelist != nullptr ? std::size(kNames) : kLineFields);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i].name = kNames[i];
    fields[i].text.clear();
  }
  const auto number = [&](ExportField& field, std::int64_t value, bool known) {
    field.kind = known ? FieldKind::kNumber : FieldKind::kNone;
    if (!known) return;
    // Digit by digit into the field's own text, which keeps its memory from line to line.
    char digits[24];
    std::size_t at = sizeof digits;
    const bool negative = value < 0;
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
      digits[--at] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[--at] = '-';
    field.text.assign(digits + at, sizeof digits - at);
  };
  fields[0].kind = FieldKind::kText;
  fields[0].text.assign(entry.address);
  number(fields[1], entry.fido.zone, entry.hasAddress);
  number(fields[2], entry.fido.net, entry.hasAddress);
  number(fields[3], entry.fido.node, entry.hasAddress);
  number(fields[4], entry.fido.point, entry.hasAddress);
  fields[5].kind = FieldKind::kText;
  AppendUtf8(codePage, entry.name, fields[5].text);
  fields[6].kind = entry.hasDate ? FieldKind::kText : FieldKind::kNone;
  if (entry.hasDate) AssignIsoDateTime(entry.moment, fields[6].text);
  number(fields[7], entry.person.msgs, true);
  number(fields[8], entry.person.your, true);
  fields[9].kind = FieldKind::kBoolean;
  fields[9].text = entry.marked ? "true" : "false";
  if (nodelist == nullptr) return;
  NodelistEntry node;
  const bool listed = FindNodeOfEntry(*nodelist, entry, node);
  const std::string* names[] = {&node.systemName, &node.location, &node.sysop};
  for (std::size_t i = 0; i < 3; ++i) {
    ExportField& field = fields[kLineFields + i];
    field.kind = listed ? FieldKind::kText : FieldKind::kNone;
    if (listed) AppendUtf8(codePage, *names[i], field.text);
  }
}

void ExportDatabase(DatabaseReader& reader, CodePage& codePage, const NodelistIndex* nodelist,
                    ExportFormat format, ExportTarget& target) {
  switch (format) {
    case ExportFormat::kMultiMail:
      ExportMultiMail(reader, target);
      break;
    case ExportFormat::kGoldEd:
      ExportGoldEd(reader, target);
      break;
    case ExportFormat::kFidoUser:
      ExportFidoUser(reader, target);
      break;
    default:
      ExportRecords(reader, codePage, nodelist, format, target);
  }
}

std::string FirstNameFirst(std::string_view name) {
  const std::size_t comma = name.find(',');
  std::string result;
  if (comma == std::string_view::npos) {
    result = std::string(name);
  } else {
    const std::string_view first = TrimBlanks(name.substr(comma + 1));
    const std::string_view last = TrimBlanks(name.substr(0, comma));
    result = std::string(first);
    if (!first.empty() && !last.empty()) result += ' ';
    result += last;
  }
  std::replace(result.begin(), result.end(), ',', ' ');
  return result;
}

std::string MacroBase(std::string_view name) {
  std::string base;
  for (char c : name.substr(0, name.find(','))) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsAsciiLetterOrDigit(c) || byte >= 128) base += LowerLetter(c);
  }
  return base.empty() ? "p" : base;
}
