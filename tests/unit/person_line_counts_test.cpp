// The count columns of a person line are written digit by digit and read directly when they hold
// digits alone; the plain number text and the number reader are the reference for both.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "database/person_line.h"
#include "people/person_record.h"
#include "text/number_forms.h"
#include "text/text_number.h"

namespace {

std::string ReferenceColumn(std::int32_t count) {
  std::string text = count > 999999 ? "999999" : count < -99999 ? "-99999" : PlainNumber(count);
  return std::string(6 - text.size(), ' ') + text;
}

TEST(PersonLine, CountsAgreeWithThePlainNumberAndTheNumberReader) {
  PersonRecord person;
  StoreFixed(person.address, "1:2/3");
  StoreFixed(person.name, "Doe, John");
  StoreFixed(person.dateTime, "01-15-9412:30");
  const std::string prefix = FormatPersonLine(person).substr(0, 57);
  std::mt19937 random(69);
  const std::int32_t kEdges[] = {0,       1,  9,      10,      99999,      999999,
                                 1000000, -1, -99999, -100000, 2147483647, -2147483647 - 1};
  for (int round = 0; round < 100000; ++round) {
    const std::int32_t msgs = round < 12 ? kEdges[round] : static_cast<std::int32_t>(random());
    const std::int32_t your =
        round < 12 ? kEdges[11 - round] : static_cast<std::int32_t>(random() % 2000000) - 1000000;
    person.msgs = msgs;
    person.your = your;
    const std::string line = FormatPersonLine(person);
    ASSERT_EQ(line.size(), 69u);
    ASSERT_EQ(line.substr(18, 39), prefix.substr(18, 39));
    ASSERT_EQ(line.substr(57, 6), ReferenceColumn(msgs)) << msgs;
    ASSERT_EQ(line.substr(63), your != 0 ? ReferenceColumn(your) : std::string(6, ' ')) << your;
  }
  // Count columns of any text read back as the number reader reads them.
  const std::string kLetters = "0123456789   -+.eE&H\t";
  for (int round = 0; round < 100000; ++round) {
    std::string columns(12, ' ');
    for (char& c : columns) c = kLetters[random() % kLetters.size()];
    const std::size_t cut = random() % 13;  // lines that end inside the counts too
    const std::string line = prefix + columns.substr(0, cut);
    PersonRecord read;
    ParsePersonLine(line, read);
    const std::string msgs = line.size() > 57 ? line.substr(57, 6) : "";
    const std::string your = line.size() > 63 ? line.substr(63, 6) : "";
    auto trimmed = [](std::string text) {
      while (!text.empty() && text.front() == ' ') text.erase(0, 1);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text;
    };
    ASSERT_EQ(read.msgs, RoundHalfEven32(TextToNumber(trimmed(msgs)))) << "\"" << msgs << "\"";
    ASSERT_EQ(read.your, RoundHalfEven32(TextToNumber(trimmed(your)))) << "\"" << your << "\"";
  }
}

}  // namespace
