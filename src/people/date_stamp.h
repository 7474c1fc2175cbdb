// The ordering key of a date-time text MM-DD-YYHH:MM, and the one place where date-times are
// checked.
#pragma once

#include <string_view>

#include "people/person_record.h"

// Whose date-time is being read, named on standard error when it is bad.
struct DateOwner {
  const PersonRecord* person = nullptr;
  bool fromDatabase = false;  // a line of the database rather than a message of the packet
};

// A number that grows with the calendar moment (years 00-49 after 50-99). A month outside 1-12, a
// day outside 1-31, a negative year, an hour outside 0-23 or a minute outside 0-59 writes its
// message with the value and stops the run.
double DateStamp(std::string_view dateTime, const DateOwner& owner = {});
// The same stamp, or false for a date-time DateStamp stops at; nothing is written.
bool TryDateStamp(std::string_view dateTime, double& stamp);

// The calendar moment of a date-time text, the two-digit year read as DateStamp reads it (00-49 as
// 2000-2049, 50-99 as 1950-1999).
struct CalendarMoment {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
};

// The moment of a text DateStamp accepts whose pieces are whole numbers; false, with no message,
// for any other text.
bool ReadCalendarMoment(std::string_view dateTime, CalendarMoment& moment);

// True when DateStamp accepts the date-time; nothing is written.
bool IsGoodDateTime(std::string_view dateTime);
