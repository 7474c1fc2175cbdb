#include "text/number_forms.h"

#include <cmath>

#include "system/decimal_text.h"

std::string PlainNumber(std::int64_t value) {
  return std::to_string(value);
}

std::string ConsoleNumber(std::int64_t value) {
  return value < 0 ? PlainNumber(value) + " " : " " + PlainNumber(value) + " ";
}

std::string ConsoleNumber(double value) {
  if (std::nearbyint(value) == value && std::fabs(value) < 1e15) {
    return ConsoleNumber(static_cast<std::int64_t>(value));
  }
  return (value < 0 ? "-" : " ") + FifteenDigits(std::fabs(value)) + " ";
}
