#include "database/person_line.h"

#include <cstdint>
#include <cstring>

#include "text/blanks_and_case.h"
#include "text/number_forms.h"
#include "text/program_version.h"
#include "text/text_number.h"

namespace {

constexpr std::size_t kCountWidth = 6;

// The plain number text of a count, kept within its column.
std::string CountText(std::int32_t count) {
  // The limits keep the text to six characters: 1234567 becomes 999999 and -123456 becomes -99999.
  // A longer text would make the unsigned padding width in AppendCount wrap round.
  if (count > 999999) return "999999";
  if (count < -99999) return "-99999";
  return PlainNumber(count);
}

// Appends the count right-aligned in its column. The usual count, 0 to 999999, is written digit by
// digit; the others as CountText makes them.
void AppendCount(std::int32_t count, std::string& out) {
  if (count < 0 || count > 999999) {
    const std::string text = CountText(count);
    out.append(kCountWidth - text.size(), ' ');
    out += text;
    return;
  }
  char column[kCountWidth];
  std::size_t at = kCountWidth;
  // Digits fill the column from the right: 42 puts '2' at index 5 and '4' at 4, leaving 0 to 3 for
  // blanks. Testing at the end lets 0 still write one digit.
  do {
    column[--at] = static_cast<char>('0' + count % 10);
    count /= 10;
  } while (count != 0);
  while (at > 0) column[--at] = ' ';
  out.append(column, kCountWidth);
}

}  // namespace

std::string_view LineColumns(std::string_view line, std::size_t from, std::size_t to) {
  if (line.size() < from) return {};
  return line.substr(from - 1, to - from + 1);
}

std::string TitleLine(std::string_view modeText, std::string_view timeAndDate) {
  std::string line(TitlePrefix);
  line += ProgramVersion;
  line += modeText;
  line += timeAndDate;
  return line;
}

void AppendPersonLine(const PersonRecord& person, std::string& out) {
  out.append(person.address, kAddressWidth);
  out.append(person.your != 0 ? "* " : "  ");
  out.append(person.name, kNameWidth);
  out.append(person.dateTime, 8);
  out += ' ';
  out.append(person.dateTime + 8, 5);
  AppendCount(person.msgs, out);
  if (person.your != 0) {
    AppendCount(person.your, out);
  } else {
    out.append(kCountWidth, ' ');
  }
}

std::string FormatPersonLine(const PersonRecord& person) {
  std::string line;
  line.reserve(kPersonLineWidth);
  AppendPersonLine(person, line);
  return line;
}

void ParsePersonKey(std::string_view line, PersonRecord& person) {
  StoreFixed(person.address, TrimBlanks(LineColumns(line, 1, 16)));
  StoreFixed(person.name, TrimBlanks(LineColumns(line, 19, 43)));
}

void ParsePersonLine(std::string_view line, PersonRecord& person) {
  ParsePersonKey(line, person);
  char dateTime[kDateTimeWidth];
  const std::string_view date = LineColumns(line, 44, 51);
  const std::string_view time = LineColumns(line, 53, 57);
  date.copy(dateTime, date.size());
  time.copy(dateTime + date.size(), time.size());
  StoreFixed(person.dateTime, std::string_view(dateTime, date.size() + time.size()));
  person.msgs = TextToWhole32(TrimBlanks(LineColumns(line, 58, 63)));
  person.your = TextToWhole32(TrimBlanks(LineColumns(line, 64, 69)));
}

int CompareLine(std::string_view line, const PersonRecord& person, PersonRecord& parsed) {
  // A line whose address and name begin in their first columns and that reaches the end of the
  // name column holds both exactly as the fields hold them, so it is compared in place.
  constexpr std::size_t kNameColumn = kAddressWidth + 2;
  if (line.size() >= kNameColumn + kNameWidth && line[0] != ' ' && line[kNameColumn] != ' ') {
    int difference = std::memcmp(line.data() + kNameColumn, person.name, kNameWidth);
    if (difference == 0) difference = std::memcmp(line.data(), person.address, kAddressWidth);
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
  }
  ParsePersonKey(line, parsed);
  return ComparePeople(parsed, person);
}
