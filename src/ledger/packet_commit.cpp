#include "ledger/packet_commit.h"

#include "system/console.h"

void CommitPacket(Saves& saves, Ledger& ledger) {
  if (!saves.saved && !LedgerChanged(ledger)) {
    DropLedgerMerge(ledger);
    return;
  }
  DatabaseState after = ledger.database;
  std::string permissionsFrom = after.there ? ledger.databaseFile : std::string();
  EndLedgerLookups(ledger);
  if (saves.saved) {
    FinishSaves(saves);
    after.there = true;
    after.digest = DigestOfFile(saves.latest.file, saves.databasePath);
    after.title = saves.titleLine;
    permissionsFrom = saves.permissionsFrom;
  }
  WriteLedgerCommit(ledger, after, permissionsFrom);
  // A log holds every line written before the commit, whatever happens after it.
  ConsoleFlush();
  CommitSaves(saves);
  FinishLedgerCommit(ledger);
}
