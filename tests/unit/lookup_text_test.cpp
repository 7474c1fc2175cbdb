// The directory's texts as the lookup and the exports read them: addresses, date-times, the code
// page's conversion and the search without regard to case, each fast path against its reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookup/code_page.h"
#include "lookup/database_export.h"
#include "lookup/database_reader.h"
#include "lookup/text_search.h"

namespace {

TEST(LookupText, AddressesReadOnlyInTheirForm) {
  struct Case {
    std::string text;
    bool reads;
    std::string written;
  };
  for (const Case& c : std::vector<Case>{{"1:2/3", true, "1:2/3"},
                                         {"1:2/3.0", true, "1:2/3"},
                                         {"2:5020/1519.2688", true, "2:5020/1519.2688"},
                                         {"01:002/03.04", true, "1:2/3.4"},
                                         {"0:0/0", true, "0:0/0"},
                                         {"4294967295:1/1", true, "4294967295:1/1"},
                                         {"4294967296:1/1", false, ""},
                                         {"1:2/", false, ""},
                                         {"1:2/3.", false, ""},
                                         {"1:2/3.4.5", false, ""},
                                         {"1:2", false, ""},
                                         {"1:/3", false, ""},
                                         {"1:2/3 ", false, ""},
                                         {"a:2/3", false, ""},
                                         {"", false, ""}}) {
    SCOPED_TRACE(c.text);
    FidoAddress address;
    ASSERT_EQ(ReadFidoAddress(c.text, address), c.reads);
    if (c.reads) {
      EXPECT_EQ(AddressText(address), c.written);
    }
  }
}

TEST(LookupText, DateTimesReadAsTheDateStampReadsThem) {
  struct Case {
    std::string text;
    std::string iso;  // empty: no date
  };
  for (const Case& c : std::vector<Case>{{"03-14-9521:07", "1995-03-14T21:07"},
                                         {"01-01-0000:00", "2000-01-01T00:00"},
                                         {"12-31-4923:59", "2049-12-31T23:59"},
                                         {"01-01-5000:00", "1950-01-01T00:00"},
                                         {"01/15/9412.30", "1994-01-15T12:30"},
                                         {" 1- 2-95 3: 4", "1995-01-02T03:04"},
                                         {"02-31-9510:00", "1995-02-31T10:00"},
                                         {"13-01-9510:00", ""},
                                         {"00-01-9510:00", ""},
                                         {"01-32-9510:00", ""},
                                         {"01-01-9524:00", ""},
                                         {"01-01-9510:60", ""},
                                         {".5-01-9510:00", ""},
                                         {"             ", ""}}) {
    SCOPED_TRACE(c.text);
    CalendarMoment moment;
    const bool reads = ReadCalendarMoment(c.text, moment);
    EXPECT_EQ(reads, !c.iso.empty());
    if (reads) {
      EXPECT_EQ(IsoDateTime(moment), c.iso);
    }
  }
}

// Names of every code page, damaged bytes included: the copy of ASCII texts and the comparison of
// ASCII texts by A-Z give what iconv gives.
TEST(LookupText, FastPathsGiveWhatIconvGives) {
  const std::vector<std::string> texts = {"Smith, John",
                                          "SMITH, JOHN",
                                          "smith",
                                          "",
                                          "1:2/3",
                                          "O'Neil, Mary-Ann",
                                          "\x8d\xae\xe1\xae\xa2, \x91\xa5\xe0\xa3\xa5\xa9",
                                          "M\x81ller, J\x94rg",
                                          "\xc3\x9c\x62\x65r, \xff\xfe",
                                          "K\xe2\x84\xaaLVIN",
                                          "tab\there",
                                          "\x7f"};
  const std::vector<std::string> needles = {
      "smith", "SMITH", "john", "1:2", "j", "Müller", "носов", "k", "", "zz", "\xe2\x84\xaa"};
  for (const char* name : {"CP437", "CP866", "CP850", "LATIN-1", "UTF-8"}) {
    SCOPED_TRACE(name);
    CodePage codePage;
    OpenCodePage(codePage, name);
    for (const std::string& text : texts) {
      std::string fast;
      std::string reference;
      AppendUtf8(codePage, text, fast);
      AppendUtf8ByIconv(codePage, text, reference);
      EXPECT_EQ(fast, reference) << text;
      for (const std::string& needle : needles) {
        TextSearch search;
        StartTextSearch(search, codePage, needle);
        EXPECT_EQ(TextContains(search, text), TextContainsByIconv(search, text))
            << needle << " in " << text;
      }
    }
  }
}

TEST(LookupText, CaseOfTheCodePagesLetters) {
  CodePage cp866;
  OpenCodePage(cp866, "CP866");
  TextSearch search;
  StartTextSearch(search, cp866, "нОсОв");
  EXPECT_TRUE(TextContains(search, "\x8d\xae\xe1\xae\xa2, \x91\xa5\xe0\xa3\xa5\xa9"));
  EXPECT_FALSE(TextContains(search, "Nosov"));
  CodePage cp437;
  OpenCodePage(cp437, "CP437");
  StartTextSearch(search, cp437, "MÜLLER");
  EXPECT_TRUE(TextContains(search, "M\x81ller, J\x94rg"));
  // A byte that is no character of UTF-8 converts to U+FFFD and the rest still converts.
  CodePage utf8;
  OpenCodePage(utf8, "UTF-8");
  std::string converted;
  AppendUtf8(utf8,
             "a\xff"
             "b",
             converted);
  EXPECT_EQ(converted,
            "a\xef\xbf\xbd"
            "b");
}

// The fields' numbers are written digit by digit; std::to_string is the reference.
TEST(LookupText, ExportedNumbersAsToStringWritesThem) {
  CodePage codePage;
  OpenCodePage(codePage, "CP437");
  std::vector<ExportField> fields;
  for (const std::int32_t count : {0, 7, -2, 999999, -99999, 2147483647, -2147483647 - 1}) {
    DatabaseEntry entry;
    entry.hasAddress = true;
    entry.fido = FidoAddress{4294967295u, 0, 10, 1};
    entry.person.msgs = count;
    entry.person.your = count / -2;
    FillExportFields(entry, codePage, nullptr, fields);
    EXPECT_EQ(fields[1].text, "4294967295");
    EXPECT_EQ(fields[2].text, "0");
    EXPECT_EQ(fields[7].text, std::to_string(count));
    EXPECT_EQ(fields[8].text, std::to_string(count / -2));
  }
}

TEST(LookupText, GoldEdNamesAndMacros) {
  EXPECT_EQ(FirstNameFirst("Smith, John Q"), "John Q Smith");
  EXPECT_EQ(FirstNameFirst("Sysop"), "Sysop");
  EXPECT_EQ(FirstNameFirst("Smith,"), "Smith");
  EXPECT_EQ(FirstNameFirst("A, B, C"), "B  C A");
  EXPECT_EQ(MacroBase("O'Neil-Smith, Mary"), "oneilsmith");
  EXPECT_EQ(MacroBase(", nobody"), "p");
}

}  // namespace
