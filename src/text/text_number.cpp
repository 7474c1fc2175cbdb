#include "text/text_number.h"

#include <cmath>
#include <limits>
#include <string>

#include "system/decimal_text.h"

namespace {

bool IsSkipped(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

double RadixNumber(std::string_view digits, int radix) {
  double value = 0;
  for (char c : digits) {
    int digit;
    if (IsDigit(c)) {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      break;
    }
    // Ends the number at a digit too large for the radix: "&18" is octal and gives 1.
    if (digit >= radix) break;
    value = value * radix + digit;
  }
  return value;
}

}  // namespace

double TextToNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSkipped(text[i])) ++i;
  if (i < text.size() && text[i] == '&') {
    std::string_view rest = text.substr(i + 1);
    if (!rest.empty() && (rest.front() == 'H' || rest.front() == 'h')) {
      return RadixNumber(rest.substr(1), 16);
    }
    if (!rest.empty() && (rest.front() == 'O' || rest.front() == 'o')) rest.remove_prefix(1);
    return RadixNumber(rest, 8);
  }

  // Whole numbers, which nearly every count and block count is, are read directly.
  {
    std::size_t j = i;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    std::int64_t whole = 0;
    int digitCount = 0;
    for (; j < text.size(); ++j) {
      const char c = text[j];
      if (IsDigit(c)) {
        if (++digitCount > 15) break;
        whole = whole * 10 + (c - '0');
      } else if (!IsSkipped(c)) {
        break;
      }
    }
    const char stop = j < text.size() ? text[j] : '\0';
    if (digitCount > 0 && digitCount <= 15 && stop != '.' && stop != 'E' && stop != 'e' &&
        stop != 'D' && stop != 'd' && !IsDigit(stop)) {
      return static_cast<double>(negative ? -whole : whole);
    }
  }

  // Gather the number's characters without the skipped ones, then let strtod read them exactly.
  std::string number;
  auto next = [&]() -> char {
    while (i < text.size() && IsSkipped(text[i])) ++i;
    return i < text.size() ? text[i] : '\0';
  };
  char c = next();
  if (c == '+' || c == '-') {
    number += c;
    ++i;
    c = next();
  }
  bool digits = false;
  while (IsDigit(c)) {
    number += c;
    digits = true;
    ++i;
    c = next();
  }
  if (c == '.') {
    number += c;
    ++i;
    c = next();
    while (IsDigit(c)) {
      number += c;
      digits = true;
      ++i;
      c = next();
    }
  }
  if (!digits) return 0;
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    std::string exponent = "e";
    ++i;
    c = next();
    if (c == '+' || c == '-') {
      exponent += c;
      ++i;
      c = next();
    }
    bool exponentDigits = false;
    while (IsDigit(c)) {
      exponent += c;
      exponentDigits = true;
      ++i;
      c = next();
    }
    if (exponentDigits) number += exponent;
  }
  return DecimalValue(number);
}

std::int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::nearbyint(value);  // the default rounding mode: half to even
  // This literal rounds to 2^63 as a double, one past the largest integer, so equality must
  // saturate too.
  if (rounded >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (rounded <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

namespace {

std::int32_t Saturated32(std::int64_t whole) {
  if (whole > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (whole < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(whole);
}

}  // namespace

std::int32_t RoundHalfEven32(double value) {
  return Saturated32(RoundHalfEven(value));
}

std::int32_t TextToWhole32(std::string_view text) {
  return Saturated32(TextToWhole(text));
}
