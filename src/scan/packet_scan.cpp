#include "scan/packet_scan.h"

#include "database/merge_save.h"
#include "people/folx.h"
#include "run/console.h"
#include "scan/address_finder.h"
#include "scan/header_fields.h"
#include "scan/message_file.h"
#include "scan/summary.h"
#include "scan/twit_filter.h"

void ScanPacket(Run& run) {
  const Settings& settings = run.settings;
  MessageFile messages;
  OpenMessageFile(messages, settings.workDir + "MESSAGES.DAT");
  PersonRecord currentPerson;

  ReadBlock(messages);  // the packet header, which holds nothing the scan needs
  while (!messages.endReached) {
    ReadBlock(messages);
    const std::int64_t blockCount =
        TakeHeaderFields(messages.block, currentPerson, settings.yourNames);
    if (blockCount <= 0) continue;
    ReadBlocks(messages, blockCount - 1);  // the last block read is the final block

    if (IsTwit(currentPerson, settings.twitNames)) {
      ++run.counters.twitSkipped;
      continue;
    }
    if (FindAddress(messages.block, currentPerson, settings.maxZone, run.counters)) {
      AddPerson(run.folx, currentPerson);
    }
    if (run.folx.peopleCount >= kFolxSlots) {
      ConsoleLine();
      MergeSave(run);
    }
  }
  ConsoleLine();
  if (run.folx.peopleCount > 0) MergeSave(run);
  WriteSummary(run.counters, settings.maxZone);
}
