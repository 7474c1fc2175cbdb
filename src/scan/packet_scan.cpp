#include "scan/packet_scan.h"

#include "database/merge_save.h"
#include "people/folx.h"
#include "scan/address_finder.h"
#include "scan/header_fields.h"
#include "scan/message_file.h"
#include "scan/origin_finder.h"
#include "scan/summary.h"
#include "scan/twit_filter.h"
#include "system/console.h"

namespace {

// Reads the message's text blocks into the origin search: whole, when they lie together in the
// file's window, otherwise piece by piece; past the end of the file the rest is passed over as
// the classic walk does. The last block read is the final block.
void ReadTextIntoOriginSearch(MessageFile& messages, std::int64_t textBlocks,
                              OriginSearch& search) {
  std::string_view blocks;
  if (textBlocks > 0) blocks = ReadBlockRun(messages, textBlocks);
  if (static_cast<std::int64_t>(blocks.size() / kBlockSize) == textBlocks) {
    SearchWholeOriginText(search, blocks);
    return;
  }
  StartOriginSearch(search);
  for (std::int64_t read = 0;;) {
    FeedOriginText(search, blocks);
    read += static_cast<std::int64_t>(blocks.size() / kBlockSize);
    if (messages.endReached) {
      ReadBlocks(messages, textBlocks - read);
      break;
    }
    if (read == textBlocks) break;
    blocks = ReadBlockRun(messages, textBlocks - read);
  }
  EndOriginText(search);
}

}  // namespace

void ScanPacket(const ScanSettings& settings, const std::string& messagesPath,
                RunCounters& counters, Folx& folx, Saves& saves) {
  MessageFile messages;
  OpenMessageFile(messages, messagesPath);
  PersonRecord currentPerson;
  const bool fromOrigin = settings.addressFrom == AddressSource::kOrigin;
  OriginSearch originSearch;
  NameCache names;

  ReadBlock(messages);  // the packet header, which holds nothing the scan needs
  while (!messages.endReached) {
    ReadBlock(messages);
    const std::int64_t blockCount =
        TakeHeaderFields(messages.block, currentPerson, settings.yourNames, names);
    if (blockCount <= 0) continue;
    if (fromOrigin) {
      ReadTextIntoOriginSearch(messages, blockCount - 1, originSearch);
    } else {
      ReadBlocks(messages, blockCount - 1);  // the last block read is the final block
    }

    if (IsTwit(currentPerson, settings.twitNames)) {
      ++counters.twitSkipped;
      continue;
    }
    const bool found = fromOrigin
                           ? FindOriginAddress(originSearch, messages.block, currentPerson,
                                               settings.maxZone, counters)
                           : FindAddress(messages.block, currentPerson, settings.maxZone, counters);
    if (found) {
      AddPerson(folx, currentPerson);
    }
    if (folx.peopleCount >= kFolxSlots) {
      ConsoleLine();
      MergeSave(saves, folx);
    }
  }
  ConsoleLine();
  if (folx.peopleCount > 0) MergeSave(saves, folx);
  CommitSaves(saves);
  WriteSummary(counters, saves, settings.maxZone);
}
