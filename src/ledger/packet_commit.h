// The end of a packet: the database and the ledger replaced together.
#pragma once

#include "database/merge_save.h"
#include "ledger/ledger.h"

// The new ledger is written and flushed first, as a pending ledger that names the database it
// belongs to; then the packet's last save replaces the database; then the pending ledger replaces
// the ledger. A run killed between the steps leaves a pending ledger that the next run installs
// when its database is there and removes when it is not, so the two always agree. Nothing is
// written when the packet changed neither.
void CommitPacket(Saves& saves, Ledger& ledger);
