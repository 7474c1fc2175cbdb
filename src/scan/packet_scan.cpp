#include "scan/packet_scan.h"

#include "scan/address_finder.h"
#include "scan/headers_address.h"
#include "scan/twit_filter.h"
#include "system/console.h"

namespace {

// Reads the message's text blocks in order into its identity and, when there is one, the origin
// search: whole, when they lie together in the file's window, otherwise piece by piece; past the
// end of the file the rest is passed over as the classic walk does. The last block read is the
// final block.
void ReadText(MessageFile& messages, std::int64_t textBlocks, MessageIdentity& identity,
              OriginSearch* search) {
  std::string_view blocks;
  if (textBlocks > 0) blocks = ReadBlockRun(messages, textBlocks);
  if (static_cast<std::int64_t>(blocks.size() / kBlockSize) == textBlocks) {
    FeedMessageIdentity(identity, blocks);
    if (search != nullptr) SearchWholeOriginText(*search, blocks);
    return;
  }
  if (search != nullptr) StartOriginSearch(*search);
  for (std::int64_t read = 0;;) {
    FeedMessageIdentity(identity, blocks);
    if (search != nullptr) FeedOriginText(*search, blocks);
    read += static_cast<std::int64_t>(blocks.size() / kBlockSize);
    if (messages.endReached) {
      ReadBlocks(messages, textBlocks - read);
      break;
    }
    if (read == textBlocks) break;
    blocks = ReadBlockRun(messages, textBlocks - read);
  }
  if (search != nullptr) EndOriginText(*search);
}

}  // namespace

void StartPacketScan(PacketScan& scan, const ScanSettings& settings,
                     const std::string& messagesPath, const std::string& headersPath,
                     Ledger& ledger) {
  scan.settings = &settings;
  scan.counters = RunCounters();
  OpenMessageFile(scan.messages, messagesPath);
  StartLedgerScan(ledger, scan.messages.size);
  scan.fromHeaders = settings.addressFrom == AddressSource::kHeaders;
  scan.fromOrigin = settings.addressFrom == AddressSource::kOrigin || scan.fromHeaders;
  if (scan.fromHeaders) OpenHeadersFile(scan.headers, headersPath);
  ReadBlock(scan.messages);  // the packet header, which holds nothing the scan needs
}

bool ScanUntilTableFull(PacketScan& scan, Folx& folx, Ledger& ledger) {
  const ScanSettings& settings = *scan.settings;
  MessageFile& messages = scan.messages;
  PersonRecord& currentPerson = scan.currentPerson;
  RunCounters& counters = scan.counters;
  const bool fromHeaders = scan.fromHeaders;
  const bool fromOrigin = scan.fromOrigin;
  OriginSearch& originSearch = scan.originSearch;
  MessageIdentity& identity = scan.identity;
  HeadersFile& headers = scan.headers;
  NameCache& names = scan.names;
  while (!messages.endReached) {
    ReadBlock(messages);
    const std::uint64_t headerOffset = messages.position - kBlockSize;
    const std::int64_t blockCount =
        TakeHeaderFields(messages.block, currentPerson, settings.yourNames, names);
    if (blockCount <= 0) continue;
    const std::int64_t textBlocks = blockCount - 1;
    StartMessageIdentity(identity, messages.block, static_cast<std::size_t>(textBlocks));
    ReadText(messages, textBlocks, identity, fromOrigin ? &originSearch : nullptr);

    if (RecordIdentity(ledger, EndMessageIdentity(identity))) {
      ConsoleMark('=');
      ++counters.passedOver;
      continue;
    }
    if (IsTwit(currentPerson, settings.twitNames)) {
      ++counters.twitSkipped;
      continue;
    }
    const bool found =
        fromHeaders  ? FindHeadersAddress(headers, headerOffset, originSearch, messages.block,
                                          currentPerson, settings.maxZone, counters)
        : fromOrigin ? FindOriginAddress(originSearch, messages.block, currentPerson,
                                         settings.maxZone, counters)
                     : FindAddress(messages.block, currentPerson, settings.maxZone, counters);
    if (found) {
      AddPerson(folx, currentPerson);
    }
    if (folx.peopleCount >= kFolxSlots) return true;
  }
  return false;
}
