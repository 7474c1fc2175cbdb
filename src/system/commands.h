// Running the unarchiver: command lines through the system's command interpreter.
#pragma once

#include <string>

#include "system/stop.h"

// How a command ended: its exit status, or the signal that ended it.
struct CommandResult {
  int exitStatus = -1;  // -1 when it did not exit by itself
  int signal = 0;       // the signal that ended it, 0 for none
};

// Runs one command line through /bin/sh and waits for it; kOutOfMemory or kCannotRun when the
// shell could not be started.
[[nodiscard]] SystemError RunShellCommand(const std::string& commandLine, CommandResult& result);
// "exit status 11" or "signal 9".
std::string DescribeResult(const CommandResult& result);
// The text as one single-quoted shell word.
std::string ShellWord(const std::string& text);
// True when a program of that name is found on PATH.
bool ProgramOnPath(const std::string& name);
