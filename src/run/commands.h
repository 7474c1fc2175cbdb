// Running the unarchiver: command lines through the system's command interpreter.
#pragma once

#include <string>

// A command line is at most 124 characters long; a longer one stops the run with
// "Illegal function call" before anything is done.
void CheckCommandLength(const std::string& commandLine);

// Runs one command line through /bin/sh and waits for it. A non-zero exit status is reported on
// standard error and does not stop the run.
void RunShellCommand(const std::string& commandLine);
// True when a program of that name is found on PATH.
bool ProgramOnPath(const std::string& name);
