// The database file's layout: the title line, the heading and one 69-column line per person.
#pragma once

#include <string>
#include <string_view>

#include "people/person_record.h"

constexpr std::string_view TitlePrefix = "Kestran by JNX v";
constexpr std::string_view kFileCreated = ":  file created ";
constexpr std::string_view kFileUpdated = ":  file updated ";
constexpr std::string_view DatabaseHeading =
    "ADDRESS           NAME                       DATE   TIME   MSGS  YOUR";
constexpr std::size_t kPersonLineWidth = 69;

// The title line: prefix, version, mode text and the local time and date "HH:MM:SS MM-DD-YYYY".
std::string TitleLine(std::string_view modeText, std::string_view timeAndDate);

// Appends the person's 69-character line. A count too wide for its 6 columns is written as 999999
// (or -99999), so the line keeps its columns and still reads back as a number.
void AppendPersonLine(const PersonRecord& person, std::string& out);
std::string FormatPersonLine(const PersonRecord& person);

// Columns from..to of a line (counting from 1), as far as the line has them.
std::string_view LineColumns(std::string_view line, std::size_t from, std::size_t to);

// Reads address, name, date-time and counts from a line of any length by column; the links stay.
void ParsePersonLine(std::string_view line, PersonRecord& person);
// Reads only the address and the name, which decide the person's place in the file.
void ParsePersonKey(std::string_view line, PersonRecord& person);

// Where the line's person sorts relative to the person: ComparePeople of the key ParsePersonKey
// reads (which it leaves in `parsed` when it needs to read it).
int CompareLine(std::string_view line, const PersonRecord& person, PersonRecord& parsed);
