#pragma once

#include <string_view>

// True when the text is not empty and begins with the prefix, byte for byte. An empty text starts
// with nothing, not even the empty prefix.
inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return !text.empty() && text.size() >= prefix.size() &&
         text.compare(0, prefix.size(), prefix) == 0;
}
