#include "system/decimal_text.h"

#include <cstdio>
#include <cstdlib>

double DecimalValue(const std::string& text) {
  return std::strtod(text.c_str(), nullptr);
}

std::string FifteenDigits(double value) {
  char digits[40];
  std::snprintf(digits, sizeof digits, "%.15g", value);
  return digits;
}
