#include "people/date_stamp.h"

#include <string>

#include "system/console.h"
#include "system/stop.h"
#include "text/blanks_and_case.h"
#include "text/number_forms.h"
#include "text/text_number.h"

namespace {

[[noreturn]] void BadPiece(const char* message, double value, std::string_view dateTime,
                           const DateOwner& owner) {
  // The console gets the message and the value; the stop text built below adds the whole
  // date-time, its owner if known, and its source.
  ConsoleLine(std::string(message) + ConsoleNumber(value));
  std::string where = "bad date-time \"" + std::string(dateTime) + "\"";
  if (owner.person != nullptr) {
    where += " of " + std::string(TrimBlanks(FieldText(owner.person->name))) + " (" +
             std::string(TrimBlanks(FieldText(owner.person->address))) + ")";
  }
  where += owner.fromDatabase ? ", in a line of the database" : ", in a message of the packet";
  StopWithText(where);
}

// Reads the two characters at a position counted from 1. A text that ends before the position
// gives 0, so a missing month or day fails its check while a missing hour or minute counts as 0.
double Piece(std::string_view dateTime, std::size_t position) {
  if (position + 1 > dateTime.size()) {
    return position > dateTime.size() ? 0 : TextToNumber(dateTime.substr(position - 1));
  }
  const char tens = dateTime[position - 1];
  const char ones = dateTime[position];
  if (tens >= '0' && tens <= '9' && ones >= '0' && ones <= '9')
    return (tens - '0') * 10 + (ones - '0');
  return TextToNumber(dateTime.substr(position - 1, 2));
}

}  // namespace

namespace {

// The stamp, or false with the message and the value of the first piece out of range.
bool TryStamp(std::string_view dateTime, double& stamp, const char*& message, double& value) {
  const double month = Piece(dateTime, 1);
  const double day = Piece(dateTime, 4);
  double year = Piece(dateTime, 7);
  const double hour = Piece(dateTime, 9);
  const double minute = Piece(dateTime, 12);
  const auto bad = [&](const char* text, double piece) {
    message = text;
    value = piece;
    return false;
  };
  if (month < 1 || month > 12) return bad("ERROR:  Bad month in date, value =", month);
  if (day < 1 || day > 31) return bad("ERROR:  Bad day in date, value =", day);
  if (year < 0) return bad("ERROR:  Bad year in date, value =", year);
  if (year < 50) year += 100;
  if (hour < 0 || hour > 23) return bad("ERROR:  Bad hour in time, value =", hour);
  if (minute < 0 || minute > 59) return bad("ERROR:  Bad minute in time, value =", minute);
  const double dayPart = 385 * year + 32 * month + day;
  const double timePart = hour / 24 + minute / 1440;
  stamp = dayPart + timePart;
  return true;
}

}  // namespace

double DateStamp(std::string_view dateTime, const DateOwner& owner) {
  double stamp = 0;
  const char* message = nullptr;
  double value = 0;
  if (!TryStamp(dateTime, stamp, message, value)) BadPiece(message, value, dateTime, owner);
  return stamp;
}

bool TryDateStamp(std::string_view dateTime, double& stamp) {
  const char* message = nullptr;
  double value = 0;
  return TryStamp(dateTime, stamp, message, value);
}

bool IsGoodDateTime(std::string_view dateTime) {
  double stamp = 0;
  return TryDateStamp(dateTime, stamp);
}

bool ReadCalendarMoment(std::string_view dateTime, CalendarMoment& moment) {
  const double pieces[5] = {Piece(dateTime, 1), Piece(dateTime, 4), Piece(dateTime, 7),
                            Piece(dateTime, 9), Piece(dateTime, 12)};
  const double lowest[5] = {1, 1, 0, 0, 0};
  const double highest[5] = {12, 31, 99, 23, 59};
  int whole[5];
  for (int i = 0; i < 5; ++i) {
    if (!(pieces[i] >= lowest[i] && pieces[i] <= highest[i])) return false;
    whole[i] = static_cast<int>(pieces[i]);
    if (whole[i] != pieces[i]) return false;
  }
  moment.year = whole[2] < 50 ? 2000 + whole[2] : 1900 + whole[2];
  moment.month = whole[0];
  moment.day = whole[1];
  moment.hour = whole[3];
  moment.minute = whole[4];
  return true;
}
