#include "run/database_commands.h"

#include <algorithm>
#include <cstdint>
#include <queue>

#include "ledger/ledger.h"
#include "lookup/database_reader.h"
#include "lookup/export_target.h"
#include "lookup/text_search.h"
#include "nodelist/nodelist.h"
#include "run/configuration.h"
#include "system/console.h"
#include "system/files.h"
#include "system/signals.h"
#include "system/stop.h"
#include "text/failure_text.h"
#include "text/text_number.h"

namespace {

// ---- the command line ----

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// ---- the settings ----

// The configuration read with its console lines held back: standard output carries only what the
// command writes, and a stop in the file says on standard error what it is.
Settings ReadSettings(const std::string& configFile) {
  Settings settings;
  const ConsoleCapture heldBack;
  ReadConfiguration(settings, configFile);
  return settings;
}

// ---- the tables of --find and --top ----

struct TableColumn {
  const char* heading;
  std::size_t width;
  bool right;  // numbers stand right-aligned
};

std::size_t CharactersOf(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Control characters (C0, DEL and C1) of a name would act on the terminal; each shows as "?".
void MakeShowable(std::string& utf8) {
  std::string shown;
  shown.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) {
      shown += '?';
    } else if (byte == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      shown += '?';
      ++i;
    } else {
      shown += utf8[i];
    }
  }
  utf8.swap(shown);
}

// The cells joined, each filled out to its column's width (the last one left as it is), two blanks
// between them; the blanks of empty cells at the end are left out.
void AppendRow(const std::vector<TableColumn>& columns, const std::vector<std::string>& cells,
               std::string& out) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += "  ";
    const std::size_t length = CharactersOf(cells[i]);
    const std::size_t fill = length < columns[i].width ? columns[i].width - length : 0;
    const bool last = i + 1 == columns.size();
    if (columns[i].right) out.append(fill, ' ');
    out += cells[i];
    if (!columns[i].right && !last) out.append(fill, ' ');
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out += '\n';
}

void AppendHeading(const std::vector<TableColumn>& columns, std::string& out) {
  std::vector<std::string> headings;
  for (const TableColumn& column : columns) headings.emplace_back(column.heading);
  AppendRow(columns, headings, out);
}

std::string ShownDate(bool hasDate, const CalendarMoment& moment) {
  if (!hasDate) return "";
  std::string date = IsoDateTime(moment);
  date[10] = ' ';
  return date;
}

std::string ShownName(CodePage& codePage, std::string_view name) {
  std::string shown;
  AppendUtf8(codePage, name, shown);
  MakeShowable(shown);
  return shown;
}

// The nodelist's sysops whose names hold the text, with their nodes, after the directory's table.
std::size_t FindSysops(const NodelistIndex& nodelist, CodePage& codePage, TextSearch& search,
                       bool afterTable, ExportTarget& target) {
  static const std::vector<TableColumn> kColumns = {
      {"ADDRESS", 16, false}, {"SYSOP", 25, false}, {"SYSTEM", 24, false}, {"LOCATION", 0, false}};
  std::string out;
  std::size_t found = 0;
  ReadNodelist(nodelist.path, [&](const NodelistEntry& node) {
    if (!TextContains(search, node.sysop)) return;
    if (found++ == 0) {
      if (afterTable) out += '\n';
      std::string path = nodelist.path;  // a file name, not a name of the packets' code page
      MakeShowable(path);
      out += "From the nodelist " + path + ":\n";
      AppendHeading(kColumns, out);
    }
    AppendRow(kColumns,
              {AddressText(node.address), ShownName(codePage, node.sysop),
               ShownName(codePage, node.systemName), ShownName(codePage, node.location)},
              out);
    ExportWrite(target, out);
    out.clear();
  });
  return found;
}

int FindPeople(DatabaseReader& reader, CodePage& codePage, const NodelistIndex* nodelist,
               const std::string& text, ExportTarget& target) {
  std::vector<TableColumn> columns = {{"ADDRESS", 16, false},
                                      {"NAME", 25, false},
                                      {"DATE", 16, false},
                                      {"MSGS", 6, true},
                                      {"YOUR", 6, true}};
  if (nodelist != nullptr) {
    columns.push_back({"SYSTEM", 24, false});
    columns.push_back({"LOCATION", 20, false});
    columns.push_back({"SYSOP", 0, false});
  }
  TextSearch search;
  StartTextSearch(search, codePage, text);
  std::string out;
  std::vector<std::string> cells(columns.size());
  std::size_t found = 0;
  DatabaseEntry entry;
  NodelistEntry node;
  while (NextPersonLine(reader, entry)) {
    if (!TextContains(search, entry.address) && !TextContains(search, entry.name)) continue;
    if (found++ == 0) AppendHeading(columns, out);
    cells[0] = ShownName(codePage, entry.address);
    cells[1] = ShownName(codePage, entry.name);
    cells[2] = ShownDate(entry.hasDate, entry.moment);
    cells[3] = std::to_string(entry.person.msgs);
    cells[4] = std::to_string(entry.person.your);
    if (nodelist != nullptr) {
      const bool listed = FindNodeOfEntry(*nodelist, entry, node);
      cells[5] = listed ? ShownName(codePage, node.systemName) : "";
      cells[6] = listed ? ShownName(codePage, node.location) : "";
      cells[7] = listed ? ShownName(codePage, node.sysop) : "";
    }
    AppendRow(columns, cells, out);
    ExportWrite(target, out);
    out.clear();
  }
  if (nodelist != nullptr) found += FindSysops(*nodelist, codePage, search, found > 0, target);
  return found > 0 ? 0 : 1;
}

// ---- --top ----

// One name with the lines of all its addresses.
struct Writer {
  std::string name;
  std::int64_t msgs = 0;
  std::int64_t your = 0;
  bool hasDate = false;
  CalendarMoment newest;
  std::string addresses;
};

bool Later(const CalendarMoment& a, const CalendarMoment& b) {
  const int left[5] = {a.year, a.month, a.day, a.hour, a.minute};
  const int right[5] = {b.year, b.month, b.day, b.hour, b.minute};
  return std::lexicographical_compare(right, right + 5, left, left + 5);
}

// More messages first; of equal counts, the name first in the directory's order.
bool Before(const Writer& a, const Writer& b) {
  if (a.msgs != b.msgs) return a.msgs > b.msgs;
  return a.name < b.name;
}

void AddLine(Writer& writer, const DatabaseEntry& entry) {
  writer.msgs += entry.person.msgs;
  writer.your += entry.person.your;
  if (entry.hasDate && (!writer.hasDate || Later(entry.moment, writer.newest))) {
    writer.newest = entry.moment;
    writer.hasDate = true;
  }
  if (!writer.addresses.empty()) writer.addresses += ", ";
  writer.addresses += entry.address;
}

int ShowTopWriters(DatabaseReader& reader, CodePage& codePage, std::size_t count,
                   ExportTarget& target) {
  // The best `count` so far, the last of them on top, so each new writer is weighed against it.
  std::priority_queue<Writer, std::vector<Writer>, decltype(&Before)> best(&Before);
  const auto offer = [&](Writer& writer) {
    if (best.size() < count) {
      best.push(std::move(writer));
    } else if (Before(writer, best.top())) {
      best.pop();
      best.push(std::move(writer));
    }
  };
  Writer current;
  bool any = false;
  DatabaseEntry entry;
  while (NextPersonLine(reader, entry)) {
    if (any && entry.name != current.name) {
      offer(current);
      current = Writer();
    }
    if (current.name.empty()) current.name = std::string(entry.name);
    any = true;
    AddLine(current, entry);
  }
  if (any) offer(current);

  std::vector<Writer> list;
  while (!best.empty()) {
    list.push_back(best.top());
    best.pop();
  }
  std::reverse(list.begin(), list.end());
  static const std::vector<TableColumn> kColumns = {{"NAME", 25, false},
                                                    {"MSGS", 6, true},
                                                    {"YOUR", 6, true},
                                                    {"NEWEST", 16, false},
                                                    {"ADDRESSES", 0, false}};
  std::string out;
  if (!list.empty()) AppendHeading(kColumns, out);
  for (const Writer& writer : list) {
    AppendRow(
        kColumns,
        {ShownName(codePage, writer.name), std::to_string(writer.msgs), std::to_string(writer.your),
         ShownDate(writer.hasDate, writer.newest), ShownName(codePage, writer.addresses)},
        out);
  }
  ExportWrite(target, out);
  return 0;
}

// ---- --export ----

// An export must not replace a file the directory's runs keep.
void CheckOutputPath(const Settings& settings, const std::string& outputPath) {
  const std::string database = FindExisting(settings.databasePath);
  for (const std::string& kept : {database, LedgerPath(FollowLinks(database)),
                                  PendingLedgerPath(FollowLinks(database)), settings.configFile}) {
    if (!kept.empty() && SameFile(outputPath, kept)) {
      StopWithFailure(FailureText(SystemError::kBadFileName),
                      outputPath + " (the export would replace " + kept + ")");
    }
  }
}

}  // namespace

bool TakeDatabaseOption(const std::vector<std::string>& arguments, std::size_t& i,
                        DatabaseCommand& command, std::string& problem) {
  const std::string& option = arguments[i];
  const bool hasNext = i + 1 < arguments.size();
  const auto setKind = [&](DatabaseCommand::Kind kind) {
    if (command.kind != DatabaseCommand::Kind::kNone) {
      problem = "only one of --find, --top and --export: " + option;
    }
    command.kind = kind;
  };
  if (option == "--find") {
    setKind(DatabaseCommand::Kind::kFind);
    if (!hasNext || arguments[i + 1].empty()) {
      problem = "missing TEXT after --find";
      return true;
    }
    command.text = arguments[++i];
  } else if (option == "--top") {
    setKind(DatabaseCommand::Kind::kTop);
    if (hasNext && AllDigits(arguments[i + 1])) {
      const std::string& number = arguments[++i];
      const std::int64_t value = number.size() > 9 ? 0 : TextToWhole(number);
      if (value < 1) problem = "--top takes a number from 1 to 999999999: " + number;
      command.count = static_cast<std::size_t>(value);
    }
  } else if (option == "--export") {
    setKind(DatabaseCommand::Kind::kExport);
    if (!hasNext || !ExportFormatNamed(arguments[i + 1], command.format)) {
      problem = hasNext ? "unknown export format: " + arguments[i + 1] +
                              " (csv, json, jsonl, multimail, golded or fidouser)"
                        : "missing FORMAT after --export";
      return true;
    }
    ++i;
  } else if (option == "--output") {
    if (!hasNext || arguments[i + 1].empty()) {
      problem = "missing FILE after --output";
      return true;
    }
    command.outputPath = arguments[++i];
    command.outputGiven = true;
  } else {
    return false;
  }
  return true;
}

std::string DatabaseCommandProblem(const DatabaseCommand& command, bool packetsGiven) {
  if (command.outputGiven && command.kind != DatabaseCommand::Kind::kExport) {
    return "--output belongs to --export";
  }
  if (command.kind != DatabaseCommand::Kind::kNone && packetsGiven) {
    return "--find, --top and --export read no packet";
  }
  return "";
}

int RunDatabaseCommand(const DatabaseCommand& command, const std::string& configFile) {
  const Settings settings = ReadSettings(configFile);
  CodePage codePage;
  OpenCodePage(codePage, settings.codePage);
  if (command.kind == DatabaseCommand::Kind::kExport && !command.outputPath.empty()) {
    CheckOutputPath(settings, command.outputPath);
  }
  DatabaseReader reader;
  OpenDatabaseReader(reader, settings.databasePath);
  // The lookup and the records of the exports name each entry's system, location and sysop.
  NodelistIndex nodelist;
  const bool records = command.format == ExportFormat::kCsv ||
                       command.format == ExportFormat::kJson ||
                       command.format == ExportFormat::kJsonLines;
  const bool withNodelist = !settings.nodelistPath.empty() &&
                            (command.kind == DatabaseCommand::Kind::kFind ||
                             (command.kind == DatabaseCommand::Kind::kExport && records));
  if (withNodelist) {
    IndexNodelist(nodelist, ResolveNodelistName(FindExisting(settings.nodelistPath)));
  }
  const NodelistIndex* listed = withNodelist ? &nodelist : nullptr;
  // Standard output through a target of its own, so that a failure to write it is seen.
  if (command.outputPath.empty()) EndQuietlyWhenTheReaderGoes();
  ExportTarget target;
  StartExport(target, command.outputPath);
  int status = 0;
  switch (command.kind) {
    case DatabaseCommand::Kind::kFind:
      status = FindPeople(reader, codePage, listed, command.text, target);
      break;
    case DatabaseCommand::Kind::kTop:
      status = ShowTopWriters(reader, codePage, command.count, target);
      break;
    default:
      ExportDatabase(reader, codePage, listed, command.format, target);
  }
  FinishExport(target);
  return status;
}
