// Reading numbers from texts, the way every number field of a packet, a database line and the
// configuration is read.
#pragma once

#include <cstdint>
#include <string_view>

// The ten digits 0-9, and no other byte (whatever the locale says).
inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Blanks, tabs, CR and LF are skipped anywhere; then an optional sign, digits with an optional
// decimal point and fraction, and an optional exponent (E or D, either case, with its own sign).
// Reading stops at the first other character; no digits give 0. A text whose first non-blank
// character is "&" is a whole number instead: "&H" hexadecimal, otherwise octal (an "O" after the
// "&" is allowed), no blanks skipped.
double TextToNumber(std::string_view text);

// Rounds to the nearest whole number, a value exactly halfway going to the even one; values beyond
// the 64-bit range saturate at its ends, and a value that is not a number gives 0.
std::int64_t RoundHalfEven(double value);

// The same, saturating at the ends of the 32-bit signed range.
std::int32_t RoundHalfEven32(double value);

// The whole-number value of a text, as stored into a whole-number field: RoundHalfEven of
// TextToNumber. Digits followed by blanks only, the form of nearly every count field, are read
// directly (inline: every message header's block count is read so).
inline std::int64_t TextToWhole(std::string_view text) {
  constexpr std::size_t kMostDigits = 18;  // well within the 64-bit range
  std::int64_t value = 0;
  std::size_t i = 0;
  while (i < text.size() && i < kMostDigits && IsDigit(text[i])) {
    value = value * 10 + (text[i++] - '0');
  }
  while (i < text.size() && text[i] == ' ') ++i;
  return i == text.size() ? value : RoundHalfEven(TextToNumber(text));
}

// The same, saturating at the ends of the 32-bit signed range.
std::int32_t TextToWhole32(std::string_view text);
