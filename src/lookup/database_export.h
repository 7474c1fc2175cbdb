// The directory written out for other programs: CSV, JSON and JSON Lines with every field of every
// person line, and the address books of the mail readers (MultiMail's address book, GoldED+'s
// address macros, a FIDOUSER.LST name list).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lookup/code_page.h"
#include "lookup/database_reader.h"
#include "lookup/export_target.h"
#include "nodelist/nodelist.h"

enum class ExportFormat { kCsv, kJson, kJsonLines, kMultiMail, kGoldEd, kFidoUser };

// The format of a name given on the command line ("csv", "json", "jsonl", "multimail", "golded",
// "fidouser"); false for any other.
bool ExportFormatNamed(std::string_view name, ExportFormat& format);

// One field of an exported record: its name, its text (UTF-8) and how JSON writes it.
enum class FieldKind { kText, kNumber, kBoolean, kNone };
struct ExportField {
  const char* name;
  std::string text;
  FieldKind kind = FieldKind::kText;
};
// The fields of a person line, in their order: address, zone, net, node, point, name, date
// (ISO 8601), messages, to_you, marked; with a nodelist, then system, location and sysop of the
// entry's node (for a point, its boss node). What a damaged line lacks, or the nodelist does not
// list, is kNone (empty in CSV).
void FillExportFields(const DatabaseEntry& entry, CodePage& codePage, const NodelistIndex* nodelist,
                      std::vector<ExportField>& fields);

// The nodelist's entry of the node a person line's address names (for a point, its boss node);
// false when the address is none or the list does not hold the node.
bool FindNodeOfEntry(const NodelistIndex& nodelist, const DatabaseEntry& entry,
                     NodelistEntry& node);

// The date-time in ISO 8601, "1995-03-14T21:07".
std::string IsoDateTime(const CalendarMoment& moment);
void AssignIsoDateTime(const CalendarMoment& moment, std::string& text);

// Writes every person line of the directory in the format. CSV, JSON and JSON Lines are written
// line by line as the directory is read; the address books are sorted and made unique as their
// readers keep them, so they are held until the end.
// With a nodelist, CSV, JSON and JSON Lines carry its names too; the address books keep their
// readers' records.
void ExportDatabase(DatabaseReader& reader, CodePage& codePage, const NodelistIndex* nodelist,
                    ExportFormat format, ExportTarget& target);

// The records of the address books, for their tests: GoldED+'s name, "First Middle Last", from the
// directory's "Last, First Middle"; its macro, made from the last name.
std::string FirstNameFirst(std::string_view name);
std::string MacroBase(std::string_view name);
