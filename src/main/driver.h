#pragma once

#include <string>
#include <vector>

// One run of the program on the arguments of its command line: the options, then one packet name
// per argument, each packet read in turn. Returns the exit status: 0 when every packet was read,
// 1 when a packet or the run stopped, 2 (by a stop) for a wrong command line.
int RunKestran(const std::vector<std::string>& arguments);

// A packet name from one argument: leading blanks skipped, cut at CR or NUL, a-z upper-cased,
// trimmed.
std::string TakePacketName(const std::string& argument);
