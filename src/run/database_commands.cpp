#include "run/database_commands.h"

#include <algorithm>
#include <cstdint>
#include <queue>

#include "lookup/database_reader.h"
#include "lookup/export_target.h"
#include "lookup/text_search.h"
#include "nodelist/nodelist.h"
#include "run/configuration.h"
#include "run/own_files.h"
#include "system/console.h"
#include "system/files.h"
#include "system/signals.h"
#include "system/stop.h"
#include "system/terminal.h"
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
    if (!NameMatches(search, node.sysop)) return;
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

// A line of the lookup's table, held until every line of its name has been read, so that the
// name's addresses can be shown newest first with the newest marked.
struct FoundLine {
  std::vector<std::string> cells;
  bool hasDate = false;
  CalendarMoment moment;
};

// The lines of one name: those found, and the newest line of all (found or not), which is the
// address to write to now.
struct NameLines {
  std::string name;
  bool any = false;              // a line of the name has been read
  bool anyFound = false;         // and one of them was found
  std::vector<FoundLine> found;  // the lines found, for the table
  bool newestFound = false;
  std::size_t newestAt = 0;  // in `found` when newestFound
  bool newestHasDate = false;
  CalendarMoment newest;
  std::string newestAddress;
};

// Starts the lines of the next name, keeping the memory of the last one's texts.
void StartName(NameLines& lines, std::string_view name) {
  lines.name.assign(name);
  lines.any = false;
  lines.anyFound = false;
  lines.found.clear();
  lines.newestFound = false;
}

struct Lookup {
  CodePage* codePage = nullptr;
  const NodelistIndex* nodelist = nullptr;
  bool currentOnly = false;
  std::vector<TableColumn> columns;
  ExportTarget* target = nullptr;
  std::size_t linesShown = 0;
  std::size_t peopleFound = 0;
  std::string out;
};

void WriteName(Lookup& lookup, NameLines& lines) {
  if (!lines.anyFound) return;
  ++lookup.peopleFound;
  if (lookup.currentOnly) {
    lookup.out = ShownName(*lookup.codePage, lines.newestAddress) + '\t' +
                 ShownName(*lookup.codePage, lines.name) + '\n';
    ExportWrite(*lookup.target, lookup.out);
    return;
  }
  if (lines.newestFound) lines.found[lines.newestAt].cells[5] = "yes";
  std::stable_sort(lines.found.begin(), lines.found.end(),
                   [](const FoundLine& a, const FoundLine& b) {
                     return NewerLine(a.hasDate, a.moment, b.hasDate, b.moment);
                   });
  lookup.out.clear();
  for (const FoundLine& line : lines.found) {
    if (lookup.linesShown++ == 0) AppendHeading(lookup.columns, lookup.out);
    AppendRow(lookup.columns, line.cells, lookup.out);
  }
  ExportWrite(*lookup.target, lookup.out);
}

void TakeLine(Lookup& lookup, NameLines& lines, const DatabaseEntry& entry, bool found) {
  const bool newest =
      !lines.any || NewerLine(entry.hasDate, entry.moment, lines.newestHasDate, lines.newest);
  lines.any = true;
  lines.anyFound = lines.anyFound || found;
  if (newest) {
    lines.newestHasDate = entry.hasDate;
    lines.newest = entry.moment;
    lines.newestAddress.assign(entry.address);
    lines.newestFound = found;
    lines.newestAt = lines.found.size();
  }
  if (!found || lookup.currentOnly) return;
  FoundLine line;
  line.hasDate = entry.hasDate;
  line.moment = entry.moment;
  line.cells.resize(lookup.columns.size());
  line.cells[0] = ShownName(*lookup.codePage, entry.address);
  line.cells[1] = ShownName(*lookup.codePage, entry.name);
  line.cells[2] = ShownDate(entry.hasDate, entry.moment);
  line.cells[3] = std::to_string(entry.person.msgs);
  line.cells[4] = std::to_string(entry.person.your);
  if (lookup.nodelist != nullptr) {
    NodelistEntry node;
    const bool listed = FindNodeOfEntry(*lookup.nodelist, entry, node);
    line.cells[6] = listed ? ShownName(*lookup.codePage, node.systemName) : "";
    line.cells[7] = listed ? ShownName(*lookup.codePage, node.location) : "";
    line.cells[8] = listed ? ShownName(*lookup.codePage, node.sysop) : "";
  }
  lines.found.push_back(std::move(line));
}

// The people whose name or address holds the text; each name's lines newest first, the newest
// marked as current; or, for scripts, only each name's current address. Returns how many lines
// (or, with currentOnly, people) were written.
std::size_t FindPeople(DatabaseReader& reader, CodePage& codePage, const NodelistIndex* nodelist,
                       const std::string& text, bool currentOnly, ExportTarget& target) {
  Lookup lookup;
  lookup.codePage = &codePage;
  lookup.nodelist = nodelist;
  lookup.currentOnly = currentOnly;
  lookup.target = &target;
  lookup.columns = {{"ADDRESS", 16, false}, {"NAME", 25, false}, {"DATE", 16, false},
                    {"MSGS", 6, true},      {"YOUR", 6, true},   {"CURRENT", 7, false}};
  if (nodelist != nullptr) {
    lookup.columns.push_back({"SYSTEM", 24, false});
    lookup.columns.push_back({"LOCATION", 20, false});
    lookup.columns.push_back({"SYSOP", 0, false});
  }
  TextSearch search;
  StartTextSearch(search, codePage, text);
  NameLines lines;
  DatabaseEntry entry;
  while (NextPersonLine(reader, entry)) {
    if (!lines.any || entry.name != lines.name) {
      WriteName(lookup, lines);
      StartName(lines, entry.name);
    }
    TakeLine(lookup, lines, entry,
             TextContains(search, entry.address) || NameMatches(search, entry.name));
  }
  WriteName(lookup, lines);
  if (currentOnly) return lookup.peopleFound;
  std::size_t found = lookup.linesShown;
  if (nodelist != nullptr) found += FindSysops(*nodelist, codePage, search, found > 0, target);
  return found;
}

// ---- --top ----

// One address of a name and the date of its line.
struct AddressLine {
  std::string address;
  bool hasDate = false;
  CalendarMoment moment;
};

// One name with the lines of all its addresses.
struct Writer {
  std::string name;
  std::int64_t msgs = 0;
  std::int64_t your = 0;
  std::vector<AddressLine> addresses;
};

// More messages first; of equal counts, the name first in the directory's order.
bool Before(const Writer& a, const Writer& b) {
  if (a.msgs != b.msgs) return a.msgs > b.msgs;
  return a.name < b.name;
}

void AddLine(Writer& writer, const DatabaseEntry& entry) {
  writer.msgs += entry.person.msgs;
  writer.your += entry.person.your;
  writer.addresses.push_back(AddressLine{std::string(entry.address), entry.hasDate, entry.moment});
}

void ShowTopWriters(DatabaseReader& reader, CodePage& codePage, std::size_t count,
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
  for (Writer& writer : list) {
    // The current address, that of the newest line, first.
    std::stable_sort(writer.addresses.begin(), writer.addresses.end(),
                     [](const AddressLine& a, const AddressLine& b) {
                       return NewerLine(a.hasDate, a.moment, b.hasDate, b.moment);
                     });
    std::string addresses;
    for (const AddressLine& line : writer.addresses) {
      if (!addresses.empty()) addresses += ", ";
      addresses += line.address;
    }
    const AddressLine& newest = writer.addresses.front();
    AppendRow(
        kColumns,
        {ShownName(codePage, writer.name), std::to_string(writer.msgs), std::to_string(writer.your),
         ShownDate(newest.hasDate, newest.moment), ShownName(codePage, addresses)},
        out);
  }
  ExportWrite(target, out);
}

// ---- --export ----

// The option that names the command, for the messages of a wrong command line.
const char* CommandOption(DatabaseCommand::Kind kind) {
  switch (kind) {
    case DatabaseCommand::Kind::kFind:
      return "--find";
    case DatabaseCommand::Kind::kTop:
      return "--top";
    default:
      return "--export";
  }
}

}  // namespace

bool TakeDatabaseOption(const std::vector<std::string>& arguments, std::size_t& i,
                        DatabaseCommand& command, std::string& problem) {
  const std::string& option = arguments[i];
  const auto setKind = [&](DatabaseCommand::Kind kind) {
    if (command.kind != DatabaseCommand::Kind::kNone) {
      problem = "only one of --find, --top and --export: " + option;
    }
    command.kind = kind;
  };
  if (option == "--find") {
    setKind(DatabaseCommand::Kind::kFind);
    // "--find --current TEXT" reads as it is said.
    if (i + 1 < arguments.size() && arguments[i + 1] == "--current") {
      command.currentOnly = true;
      ++i;
    }
    if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
      problem = "missing TEXT after --find";
      return true;
    }
    command.text = arguments[++i];
  } else if (option == "--current") {
    command.currentOnly = true;
  } else if (option == "--top") {
    setKind(DatabaseCommand::Kind::kTop);
    // A number may follow; what follows that is no option and no number is a mistyped number.
    if (i + 1 < arguments.size() && !arguments[i + 1].empty() && arguments[i + 1][0] != '-') {
      const std::string& number = arguments[++i];
      if (!AllDigits(number)) {
        problem = "--top needs a number: " + number;
        return true;
      }
      const std::int64_t value = number.size() > 9 ? 0 : TextToWhole(number);
      if (value < 1) problem = "--top takes a number from 1 to 999999999: " + number;
      command.count = static_cast<std::size_t>(value);
    }
  } else if (option == "--export") {
    setKind(DatabaseCommand::Kind::kExport);
    const bool hasNext = i + 1 < arguments.size();
    if (!hasNext || !ExportFormatNamed(arguments[i + 1], command.format)) {
      problem = hasNext ? "unknown export format: " + arguments[i + 1] +
                              " (csv, json, jsonl, multimail, golded or fidouser)"
                        : "missing FORMAT after --export";
      return true;
    }
    ++i;
  } else if (option == "--output") {
    if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
      problem = "missing FILE after --output";
      return true;
    }
    command.outputPath = arguments[++i];
    if (command.outputPath == "-") command.outputPath.clear();  // standard output, as is usual
    command.outputGiven = true;
  } else if (option == "--replace") {
    command.replace = true;
  } else {
    return false;
  }
  return true;
}

std::string DatabaseCommandProblem(const DatabaseCommand& command,
                                   const std::vector<std::string>& packetNames) {
  if (command.outputGiven && command.kind != DatabaseCommand::Kind::kExport) {
    return "--output belongs to --export";
  }
  if (command.replace && command.kind != DatabaseCommand::Kind::kExport) {
    return "--replace belongs to --export";
  }
  if (command.currentOnly && command.kind != DatabaseCommand::Kind::kFind) {
    return "--current belongs to --find";
  }
  if (command.kind != DatabaseCommand::Kind::kNone && !packetNames.empty()) {
    return std::string(CommandOption(command.kind)) + " reads no packet: " + packetNames.front();
  }
  return "";
}
int RunDatabaseCommand(const DatabaseCommand& command, const std::string& configFile) {
  const Settings settings = ReadSettings(configFile);
  CodePage codePage;
  OpenCodePage(codePage, settings.codePage);
  if (command.kind == DatabaseCommand::Kind::kExport && !command.outputPath.empty()) {
    CheckOutputIsNoFileOfTheRun(settings, command.outputPath);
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
  std::size_t found = 0;
  switch (command.kind) {
    case DatabaseCommand::Kind::kFind:
      found = FindPeople(reader, codePage, listed, command.text, command.currentOnly, target);
      break;
    case DatabaseCommand::Kind::kTop:
      ShowTopWriters(reader, codePage, command.count, target);
      break;
    default: {
      // An address book the user keeps is added to, unless it is to be written afresh.
      HeldBook held;
      const bool book =
          command.format == ExportFormat::kMultiMail || command.format == ExportFormat::kGoldEd;
      const bool merge =
          book && !command.replace && !command.outputPath.empty() &&
          ReadHeldBook(command.outputPath, command.format == ExportFormat::kGoldEd, held);
      ExportDatabase(reader, codePage, listed, command.format, merge ? &held : nullptr, target);
    }
  }
  FinishExport(target);
  // Names of another code page read as CP437 show as the wrong letters and are not found by
  // their own: said once, after the answer.
  if (reader.namesBeyondAscii && !settings.codePageSet) {
    ReportOnStandardError("names in " + settings.databasePath +
                          " hold bytes above 127, read as CP437: CODEPAGE in " + configFile +
                          " names their code page");
  }
  if (command.kind != DatabaseCommand::Kind::kFind) return 0;
  if (found > 0) return 0;
  std::string text = command.text;
  MakeShowable(text);
  ReportOnStandardError("nobody named \"" + text + "\" in " + settings.databasePath);
  return 1;
}
