#pragma once

#include <string>
#include <vector>

// One run of the program on the words of its command line; returns the exit status.
int RunKestran(const std::vector<std::string>& arguments);

// The packet name from the command tail: leading blanks skipped, cut at CR or NUL, a-z upper-cased,
// trimmed.
std::string TakePacketName(const std::string& commandTail);
