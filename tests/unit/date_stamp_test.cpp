// The ordering key of a date-time text MM-DD-YYHH:MM and its checks.
#include "people/date_stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "people/person_record.h"
#include "system/console.h"
#include "system/stop.h"

namespace {

// Pins down how DateStamp turns thirteen characters into a number that sorts by time, and how it
// refuses bad text. Stamps are first compared with each other and then with sums worked out by
// hand, so both the order and the scale are fixed. The later tests pass pieces outside their
// ranges, where DateStamp writes a console line and throws Stop. A ConsoleCapture has to be alive
// before such a call to collect that line.
TEST(DateStamp, LaterMomentsHaveGreaterStamps) {
  struct Case {
    const char* earlier;
    const char* later;
  };
  const Case cases[] = {
      {"12-31-9923:59", "01-01-0000:00"},  // year 00 after 99
      {"01-01-5000:00", "12-31-4923:59"},  // year 49 after 50
      {"12-31-9923:59", "01-01-4900:00"}, {"01-01-5000:00", "01-01-5100:00"},
      {"02-30-9510:00", "02-31-9510:00"},  // the day is not tested against the month
      {"02-31-9510:00", "03-01-9510:00"}, {"01-15-9412:30", "01-15-9412:31"},
      {"01-15-9412:59", "01-15-9413:00"}, {"01-15-9423:59", "01-16-9400:00"},
      {"01-31-9423:59", "02-01-9400:00"}, {"12-31-9423:59", "01-01-9500:00"},
      {"12-31-9423:59", "12-31-9500:00"}, {"01-01-9400:00", "01-01-9400:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.earlier) + " before " + c.later);
    // Strictly less, since two moments a minute apart must not share a stamp. A minute is the
    // smallest step, 1/1440 or about 0.0007.
    EXPECT_LT(DateStamp(c.earlier), DateStamp(c.later));
  }
}

// Each piece is found by its position, and a blank on either side of a digit adds nothing. In "1 -
// 5-94 9:5 " the last piece is "5 ", which reads as 5 and not 50.
TEST(DateStamp, EqualMomentsHaveEqualStamps) {
  struct Case {
    const char* text;
    const char* same;
  };
  const Case cases[] = {
      {"01-15-9412:30", "01-15-9412:30"},
      {"01-15-9412:30", "01/15/9412.30"},  // the separators are not examined
      {"01-15-9412:30", "01x15y9412z30"},
      {"01-15-9412:30", " 1-15-9412:30"},  // a blank for a leading zero
      {"01-05-9409:05", "01- 5-94 9: 5"},
      {"01-05-9409:05", "1 - 5-94 9:5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " and " + c.same);
    EXPECT_DOUBLE_EQ(DateStamp(c.text), DateStamp(c.same));
  }
}

// The steps are wide enough that a later year cannot fall behind: the last minute of December
// stays below 32 * 12 + 31 + 1 = 416 within its year, while 1 January of the next starts at 385 +
// 32 + 1 = 418.
TEST(DateStamp, Values) {
  // 385 for a year, 32 for a month, 1 for a day, the hour by 24 and the minute by 1440.
  EXPECT_DOUBLE_EQ(DateStamp("01-15-9412:30"),
                   385.0 * 94 + 32 * 1 + 15 + (12.0 / 24 + 30.0 / 1440));
  EXPECT_DOUBLE_EQ(DateStamp("01-01-5000:00"), 385.0 * 50 + 32 + 1);
  // Years below 50 count on from 100, so 49 becomes 149 and gives 57398, far above the 19283 of
  // year 50.
  EXPECT_DOUBLE_EQ(DateStamp("01-01-4900:00"), 385.0 * 149 + 32 + 1);
  EXPECT_DOUBLE_EQ(DateStamp("01-01-0000:00"), 385.0 * 100 + 32 + 1);
  EXPECT_DOUBLE_EQ(DateStamp("12-31-9923:59"),
                   385.0 * 99 + 32 * 12 + 31 + (23.0 / 24 + 59.0 / 1440));
  // Letters as the year, the hour or the minute read as 0 and are accepted.
  EXPECT_DOUBLE_EQ(DateStamp("01-15-XXYY:ZZ"), 385.0 * 100 + 32 + 15);
}

// A number is shown with a place for its sign, a blank for 13 and the minus for -1, and a blank
// after it. Letters and blanks read as 0, which is refused for a month or a day because those
// start at 1.
TEST(DateStamp, BadPiecesStopWithTheirValue) {
  struct Case {
    const char* text;
    const char* console;
  };
  const Case cases[] = {
      {"13-01-9400:00", "ERROR:  Bad month in date, value = 13 \n"},
      {"00-01-9400:00", "ERROR:  Bad month in date, value = 0 \n"},
      {"AB-01-9400:00", "ERROR:  Bad month in date, value = 0 \n"},
      {"-1-01-9400:00", "ERROR:  Bad month in date, value =-1 \n"},
      {"             ", "ERROR:  Bad month in date, value = 0 \n"},
      {"ERRORDATE    ", "ERROR:  Bad month in date, value = 0 \n"},
      {"01-00-9400:00", "ERROR:  Bad day in date, value = 0 \n"},
      {"01-32-9400:00", "ERROR:  Bad day in date, value = 32 \n"},
      {"01-XY-9400:00", "ERROR:  Bad day in date, value = 0 \n"},
      {"01-01--100:00", "ERROR:  Bad year in date, value =-1 \n"},
      {"01-01-9424:00", "ERROR:  Bad hour in time, value = 24 \n"},
      {"01-01-94-1:00", "ERROR:  Bad hour in time, value =-1 \n"},
      {"01-01-9400:60", "ERROR:  Bad minute in time, value = 60 \n"},
      {"01-01-9400:99", "ERROR:  Bad minute in time, value = 99 \n"},
      // Only the first bad piece is reported.
      {"13-32-9424:60", "ERROR:  Bad month in date, value = 13 \n"},
      {"01-32-9424:60", "ERROR:  Bad day in date, value = 32 \n"},
      {"01-01-9424:60", "ERROR:  Bad hour in time, value = 24 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new capture for each case, so the text holds one message; a shared one would pile up the
    // lines of earlier cases.
    ConsoleCapture console;
    EXPECT_THROW(DateStamp(c.text), Stop);
    EXPECT_EQ(console.text, c.console);
  }
}

// ".5" fills both month positions, so the later pieces stay in place. The value 0.5 is below 1 and
// must reach the message unrounded.
TEST(DateStamp, AFractionInABadPieceIsShownWithItsFraction) {
  ConsoleCapture console;
  EXPECT_THROW(DateStamp(".5-01-9400:00"), Stop);
  EXPECT_EQ(console.text, "ERROR:  Bad month in date, value = 0.5 \n");
}

TEST(DateStamp, TheStopNamesWhoseDateItWas) {
  PersonRecord person;
  StoreFixed(person.name, "Smith, John");
  StoreFixed(person.address, "1:2/3");
  ConsoleCapture console;
  for (bool fromDatabase : {false, true}) {
    try {
      DateStamp("13-01-9400:00", DateOwner{&person, fromDatabase});
      // Reached if DateStamp returns normally. The checks all sit in the catch block, so a missing
      // throw would otherwise pass unnoticed.
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_NE(stop.exitStatus, 0);
      EXPECT_NE(stop.errorLine.find("13-01-9400:00"), std::string::npos) << stop.errorLine;
      EXPECT_NE(stop.errorLine.find("Smith, John"), std::string::npos) << stop.errorLine;
      EXPECT_NE(stop.errorLine.find("1:2/3"), std::string::npos) << stop.errorLine;
      EXPECT_NE(stop.errorLine.find(fromDatabase ? "database" : "packet"), std::string::npos)
          << stop.errorLine;
    }
  }
}

}  // namespace
