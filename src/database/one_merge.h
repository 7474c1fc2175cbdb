// The one merge of a packet's saves: where the old database allows it, the saves hold their people
// and the commit merges them with the old database in one pass.
#pragma once

#include <string>

#include "database/merge_save.h"
#include "people/folx.h"

// True when one merge at the commit writes what merges at every save would: when no line of the
// old database holds a Ctrl-Z (which a line read back from a work file could end at), and every
// line a person can be merged into (one whose address begins with a digit, as every address found
// does) holds a good date-time (a bad one stops the save that meets it) and counts of 0 to 999999
// (which a merge adds to without going back below the widest count written as it is).
bool MergesOnce(Saves& saves, const std::string& path);

// The table's people, each date-time checked in person order as a merge checks them, kept for the
// one merge.
void HoldTable(Saves& saves, const Folx& folx);

// The one merge: the old database's lines and the people the saves held.
void MergeHeldPeople(Saves& saves);
