#include "database/command_length.h"

#include "system/stop.h"

void CheckCommandLength(const std::string& commandLine) {
  constexpr std::size_t kLongestCommand = 124;
  if (commandLine.size() > kLongestCommand) StopWithFailure("Illegal function call", commandLine);
}
