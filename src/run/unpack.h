// Taking MESSAGES.DAT out of the packet before the scan, and deleting the work files after it.
#pragma once

#include <string>

#include "database/merge_save.h"
#include "run/settings.h"

// Where the unpacking put the files the scan reads.
struct UnpackedPacket {
  std::string messageFile;  // MESSAGES.DAT in the work directory
  std::string headersFile;  // HEADERS.DAT there, when ADDRESSFROM="HEADERS" (it may be missing)
};

// Runs the unarchiver on the packet (its name given ".QWK" when it has no ".") and moves the
// extracted MESSAGES.DAT into the work directory. A packet that is not there or is one of the
// run's own files, an unarchiver that fails or extracts nothing, or a move that fails stops the
// run before the scan, with what the unarchiver left removed; a packet not found is named as the
// command line spelled it (`packetTyped`).
UnpackedPacket UnpackPacket(const Settings& settings, const std::string& packetName,
                            const std::string& packetTyped);

// The packet's path: QWKPATH (with a trailing "/") and the packet name, which gets ".QWK" when it
// has no "."; a name with a "/" in it (a path from the current directory, or an absolute one) as it
// stands.
std::string PacketPath(const Settings& settings, const std::string& packetName);

// Deletes the unpacked files, and the old copy of the database when a save made it. One that cannot
// be deleted gets a warning: the packet is merged by then.
void CleanUp(const Settings& settings, const UnpackedPacket& unpacked, const Saves& saves);

// Removes what a stopped or killed run left, before the first packet and under the run's locks:
// the saves' and moves' unfinished files, MESSAGES.DAT (and HEADERS.DAT when it is read) of the
// current and the work directory in any letter case, and KESTRAN.TMP when it is a regular file of
// this user's.
void RemoveWorkFilesLeft(const Settings& settings, const std::string& databaseFile);
