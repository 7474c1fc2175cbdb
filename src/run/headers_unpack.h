// Taking HEADERS.DAT out of the packet as well, when the addresses come from it. A packet without
// one is no failure, and a HEADERS.DAT that cannot be had costs a warning, never the run: the
// addresses then come from the message texts alone.
#pragma once

#include <string>

// Runs the unarchiver once more with HEADERS.DAT as the member name, after MESSAGES.DAT is in the
// work directory, and moves the file it extracts into the work directory. `packetWord` is the
// packet's path as the command line gives it to the unarchiver, `builtPath` as the user named it.
// The default unarchiver runs quietly: its "no such member" (exit status 11) says nothing, any
// other failure of it is a warning. A user's unarchiver runs as for MESSAGES.DAT, and whatever
// keeps it from extracting a regular HEADERS.DAT is a warning. What a failed extraction left in
// the current directory is removed.
void UnpackHeadersFile(const std::string& unarchiver, bool defaultUnarchiver,
                       const std::string& packetWord, const std::string& builtPath,
                       const std::string& workDir);
