#pragma once

#include <string>
#include <vector>

// One run of the program on the arguments of its command line: the options, then one packet name
// per argument, each packet read in turn. Returns the exit status: 0 when every packet was read,
// 1 when a packet or the run stopped, 2 (by a stop) for a wrong command line.
int RunKestran(const std::vector<std::string>& arguments);

// The packet argument as typed: leading blanks skipped, cut at CR or NUL, trimmed. Its packet name
// is the same with a-z upper-cased.
std::string TrimPacketArgument(const std::string& argument);
