#include "database/command_length.h"

#include "system/stop.h"
#include "text/failure_text.h"

void CheckCommandLength(const std::string& commandLine) {
  constexpr std::size_t kLongestCommand = 124;
  if (commandLine.size() > kLongestCommand) {
    StopWithFailure(FailureText(SystemError::kCannotRun), commandLine);
  }
}
