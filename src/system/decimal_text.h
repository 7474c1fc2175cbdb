// The C library's conversions between a double and its decimal text, in the C locale the program
// runs in.
#pragma once

#include <string>

// The double that the decimal text writes (digits, perhaps a point and an "e" exponent, as strtod
// reads them), correctly rounded; 0 for a text that holds no number.
double DecimalValue(const std::string& text);

// The value in at most 15 significant digits, as printf's "%.15g" writes it: "0.1", "1e+15".
std::string FifteenDigits(double value);
