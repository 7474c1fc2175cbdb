// Reading the directory's person lines one after another, by the fixed columns of the line format,
// for the commands that look things up in it. Nothing is changed and nothing is held but the line
// at hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/header_lines.h"
#include "people/date_stamp.h"
#include "people/person_record.h"
#include "system/files.h"
#include "text/fido_address.h"
#include "text/line_reader.h"

// One person line as the columns give it. The views point into the reader's line and hold until
// the next line is read.
struct DatabaseEntry {
  std::size_t lineNumber = 0;  // in the file, from 1
  std::string_view address;    // columns 1-16, blanks at the ends removed
  std::string_view name;       // columns 19-43, the same
  bool marked = false;         // a "*" in column 17
  PersonRecord person;         // the line as a merge reads it (counts, date-time)
  bool hasAddress = false;     // the address is zone:net/node[.point]
  FidoAddress fido;
  bool hasDate = false;  // the date-time is one the date stamp accepts, in whole numbers
  CalendarMoment moment;
};

struct DatabaseReader {
  std::string path;  // as configured, named in messages
  OpenFile file;
  LineReader lines;
  std::string line;
  std::size_t lineNumber = 0;
  std::size_t damagedLines = 0;
  HeaderLines header;
};

// Opens the directory for reading (found in any letter case, as a save finds it); a directory that
// is missing or cannot be read stops the run with the failure text.
void OpenDatabaseReader(DatabaseReader& reader, const std::string& path);

// The next person line; false at the end of the file. The header lines (title, empty line,
// heading) are passed over as a save passes them over, and every other line is a person line. An
// empty line is passed over; a line whose address, name, date-time or counts do not read as the
// format has them is still given, without what is missing (counts as 0), and named on standard
// error (the first 20 of them; then one line says that more follow).
bool NextPersonLine(DatabaseReader& reader, DatabaseEntry& entry);
