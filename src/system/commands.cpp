#include "system/commands.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "system/console.h"
#include "system/stop.h"
#include "system/terminal.h"

extern char** environ;

std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote is
      // added and the word is opened again: it's becomes 'it'\''s'.
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

SystemError RunShellCommand(const std::string& commandLine, CommandResult& result) {
  ConsoleFlush();
  result = CommandResult();
  const char* arguments[] = {"sh", "-c", commandLine.c_str(), nullptr};
  pid_t child = 0;
  const int error = posix_spawn(&child, "/bin/sh", nullptr, nullptr,
                                const_cast<char* const*>(arguments), environ);
  if (error != 0) return error == ENOMEM ? SystemError::kOutOfMemory : SystemError::kCannotRun;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return SystemError::kNone;  // lost: reported as a failure of the command
  }
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return SystemError::kNone;
}

std::string DescribeResult(const CommandResult& result) {
  if (result.signal > 0) return "signal " + std::to_string(result.signal);
  if (result.exitStatus >= 0) return "exit status " + std::to_string(result.exitStatus);
  return "no exit status";
}

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string directories = path;
  std::size_t start = 0;
  // The bound includes the size itself, so an empty last entry, as in "/bin:", is still looked at.
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string directory = directories.substr(start, end - start);
    // An empty entry in PATH stands for the current directory.
    if (directory.empty()) directory = ".";
    const std::string candidate = directory + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}
