// The end of a packet: the database and the ledger replaced together.
#pragma once

#include "database/merge_save.h"
#include "ledger/ledger.h"

// The ledger's commit is written and flushed first: its run, its filter and the manifest that names
// the new database by its digest and its title line; then the packet's last save replaces the
// database; then the runs merged away are removed. A run killed before the database was replaced
// leaves a ledger whose latest commit names a database that is not there: the next run finds the
// database to be the one of the commit before and goes back to it, so the two always agree, also
// when person lines were edited by hand in between (the title line names the commit). Nothing is
// written when the packet changed neither.
void CommitPacket(Saves& saves, Ledger& ledger);
