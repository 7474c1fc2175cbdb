// The signals the program sets aside for itself.
#pragma once

// A console that goes away must not end a save half way (SIGPIPE), and a file-size limit must be
// a failed write, "Disk full", rather than a silent death (SIGXFSZ).
void IgnoreSignalsThatWouldEndASave();

// A command that only writes to standard output ends as cat and grep do when its reader goes away
// (kestran --export csv | head): by SIGPIPE, without a message.
void EndQuietlyWhenTheReaderGoes();
