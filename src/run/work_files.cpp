#include "run/work_files.h"

#include "system/stop.h"
#include "text/failure_text.h"

std::vector<std::string> ExtractedFileNames(const Settings& settings) {
  std::vector<std::string> names{kMessageFile};
  if (settings.scan.addressFrom == AddressSource::kHeaders) names.emplace_back(kHeadersFile);
  return names;
}

std::string WorkDirectory(const Settings& settings) {
  std::string workDir = settings.workDir;
  if (!workDir.empty() && workDir.back() != '/') workDir += '/';
  return workDir;
}

bool CommandFits(const std::string& commandLine) {
  constexpr std::size_t kLongestCommand = 124;
  return commandLine.size() <= kLongestCommand;
}

void CheckCommandLength(const std::string& commandLine) {
  if (!CommandFits(commandLine)) {
    StopWithFailure(FailureText(SystemError::kCannotRun), commandLine);
  }
}

std::string OldCopyCommand(const Settings& settings) {
  return "MOVE " + settings.databasePath + " " + WorkDirectory(settings) + kOldCopyFile;
}
