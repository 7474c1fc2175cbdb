// The classic command interpreter's limit, kept for the commands a run would have given it: the
// unarchiver's line and the moves of the work files.
#pragma once

#include <string>

// A command line is at most 124 characters long; a longer one stops the run with
// "Illegal function call" before anything is done.
void CheckCommandLength(const std::string& commandLine);
