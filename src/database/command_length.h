// The 124-character limit of a command line, kept for the commands a run gives or would give a
// command interpreter: the unarchiver's line and the moves of the work files.
#pragma once

#include <string>

// A command line is at most 124 characters long; a longer one stops the run with
// "Illegal function call" before anything is done.
void CheckCommandLength(const std::string& commandLine);
