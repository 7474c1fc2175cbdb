// The two ways numbers are written: on the console and in the database file.
#pragma once

#include <cstdint>
#include <string>

// A blank (or "-" when negative), the digits and one trailing blank: " 12 ", "-3 ".
std::string ConsoleNumber(std::int64_t value);
// A value with a fraction in the same form, such as " 0.5 " (failure messages of date-time pieces).
std::string ConsoleNumber(double value);
// The digits with "-" in front when negative, no blanks: "12", "-3".
std::string PlainNumber(std::int64_t value);
