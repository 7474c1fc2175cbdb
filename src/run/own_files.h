// The run's own files: the database, its ledger, the configuration file and the work files. The run
// replaces or deletes some of them, so none may be another, and no packet may be one of them.
#pragma once

#include <string>

#include "run/settings.h"

// The database file: its path as found by the letter-case lookup, with its links followed.
std::string DatabaseFile(const Settings& settings);

// Stops the run with "Bad file name" when the database, or a link on the way to it, is the work
// file KESTRAN.TMP, a MESSAGES.DAT (or, when it is read, HEADERS.DAT) of the current or the work
// directory, or the configuration file.
// Whether the database exists yet or not.
void CheckDatabaseIsNoOtherFile(const Settings& settings);

// Stops with "Bad file name", the packet named as built (`builtPath`), when the packet found
// (`packetPath`) is the database or the configuration file, or when it or a link on the way to it
// is the database's ledger or the new ledger of a commit, KESTRAN.TMP or MESSAGES.DAT of the
// current or the work directory in any letter case, or is named as the saves name their work
// files. A packet that is no regular file is left to the unpacking, which stops on it.
void CheckPacketIsNoFileOfTheRun(const Settings& settings, const std::string& builtPath,
                                 const std::string& packetPath);

// Stops with "Bad file name" when the export's output path, or a link on the way from it, is the
// database (there or not yet), the configuration file or a file that the runs remove or replace by
// name, as for a packet, or a lock file of the run.
void CheckOutputIsNoFileOfTheRun(const Settings& settings, const std::string& outputPath);
