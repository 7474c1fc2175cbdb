#include "run/nodelist_check.h"

#include "database/header_lines.h"
#include "database/person_line.h"
#include "nodelist/nodelist.h"
#include "system/console.h"
#include "system/files.h"
#include "system/stop.h"
#include "text/blanks_and_case.h"
#include "text/failure_text.h"
#include "text/line_reader.h"
#include "text/number_forms.h"

namespace {

struct CheckCounts {
  std::int64_t entries = 0;
  std::int64_t listed = 0;
  std::int64_t down = 0;
  std::int64_t hold = 0;
};

// What the list says of the entry's address; empty when it holds the node as an open system.
std::string Finding(std::string_view address, const NodelistIndex& index, CheckCounts& counts) {
  NodeAddress node;
  const bool isAddress = NodeOfAddress(address, node);
  const IndexedNode* listed = isAddress ? FindIndexedNode(index, node) : nullptr;
  const std::string which = isAddress && address.find('.') != std::string_view::npos
                                ? "boss node " + AddressText(node) + " "
                                : "";
  if (listed == nullptr) return which + "not listed";
  ++counts.listed;
  if (listed->keyword == NodeKeyword::kDown) {
    ++counts.down;
  } else if (listed->keyword == NodeKeyword::kHold) {
    ++counts.hold;
  } else {
    return {};
  }
  return which + "listed as " + std::string(KeywordText(listed->keyword));
}

}  // namespace

int CheckAgainstNodelist(const Settings& settings) {
  if (settings.nodelistPath.empty()) {
    StopWithText("--check needs the nodelist: a line NODELIST=\"path\" in " +
                 (settings.configFile.empty() ? std::string("KESTRAN.CFG") : settings.configFile));
  }
  const std::string nodelist = ResolveNodelistName(FindExisting(settings.nodelistPath));
  const std::string found = FindExisting(settings.databasePath);
  OpenFile database;
  StopIfFailed(OpenForReading(found, database), found);
  ConsoleLine("Checking " + settings.databasePath + " against " + nodelist + "...");
  NodelistIndex index;
  IndexNodelist(index, nodelist);

  LineReader reader;
  StartLineReader(reader, database, settings.databasePath);
  CheckCounts counts;
  HeaderLines header;
  std::string line;
  PersonRecord person;
  while (!LinesEnded(reader)) {
    ReadTextLine(reader, line);
    if (IsHeaderLine(header, line)) continue;
    ++counts.entries;
    ParsePersonKey(line, person);
    const std::string finding = Finding(TrimBlanks(FieldText(person.address)), index, counts);
    if (!finding.empty()) {
      ConsoleLine(std::string(FieldText(person.address)) + "  " +
                  std::string(FieldText(person.name)) + "  " + finding);
    }
  }
  const std::int64_t unlisted = counts.entries - counts.listed;
  ConsoleLine("Checked" + ConsoleNumber(counts.entries) + "entries:" +
              ConsoleNumber(counts.listed) + "listed," + ConsoleNumber(unlisted) + "not listed," +
              ConsoleNumber(counts.down) + "Down," + ConsoleNumber(counts.hold) + "Hold");
  ConsoleLine();
  return unlisted == 0 ? 0 : 1;
}
