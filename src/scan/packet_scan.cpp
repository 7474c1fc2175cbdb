#include "scan/packet_scan.h"

#include "scan/address_finder.h"
#include "scan/headers_address.h"
#include "scan/twit_filter.h"
#include "system/console.h"

namespace {

// Reads the message's text blocks in order into its identity and, when there is one, the origin
// search: whole, when they lie together in the file's window, otherwise piece by piece; past the
// end of the file the rest is passed over, as the walk of the blocks always does. The last block
// read is the final block.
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

// True when the message was counted before: any of its identities is in the ledger or was
// recorded earlier in the packet.
bool KnownMessage(Ledger& ledger, const MessageIdentities& identities) {
  return KnownIdentity(ledger, identities.text) ||
         (identities.haveMsgid && KnownIdentity(ledger, identities.msgid)) ||
         (identities.haveBlocks && KnownIdentity(ledger, identities.blocks));
}

// A counted message records its text identity and its MSGID identity; the identity of whole text
// blocks is only looked up, in ledgers of the first layout.
void RecordMessage(Ledger& ledger, const MessageIdentities& identities) {
  RecordIdentity(ledger, identities.text);
  if (identities.haveMsgid) RecordIdentity(ledger, identities.msgid);
}

}  // namespace

void StartPacketScan(PacketScan& scan, const ScanSettings& settings,
                     const std::string& messagesPath, const std::string& headersPath,
                     Ledger& ledger) {
  scan.settings = &settings;
  scan.counters = RunCounters();
  OpenMessageFile(scan.messages, messagesPath);
  StartLedgerScan(ledger, scan.messages.size);
  scan.blockIdentities = HoldsBlockIdentities(ledger);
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
  const bool blockIdentities = scan.blockIdentities;
  OriginSearch& originSearch = scan.originSearch;
  MessageIdentity& identity = scan.identity;
  HeadersFile& headers = scan.headers;
  NameCache& names = scan.names;
  while (!messages.endReached) {
    ReadBlock(messages);
    const std::uint64_t headerOffset = messages.position - kBlockSize;
    const std::int64_t blockCount = TakeHeaderFields(messages.block, currentPerson,
                                                     settings.yourNames, names, settings.upperCase);
    if (blockCount <= 0) continue;
    const std::int64_t textBlocks = blockCount - 1;
    StartMessageIdentity(identity, messages.block, static_cast<std::size_t>(textBlocks),
                         blockIdentities);
    ReadText(messages, textBlocks, identity, fromOrigin ? &originSearch : nullptr);

    const MessageIdentities identities = EndMessageIdentity(identity);
    if (KnownMessage(ledger, identities)) {
      ConsoleMark('=');
      ++counters.passedOver;
      continue;
    }
    if (IsTwit(currentPerson, settings.twitNames, settings.upperCase)) {
      ++counters.twitSkipped;
      continue;
    }
    const bool found =
        fromHeaders  ? FindHeadersAddress(headers, headerOffset, originSearch, messages.block,
                                          currentPerson, settings.maxZone, counters)
        : fromOrigin ? FindOriginAddress(originSearch, messages.block, currentPerson,
                                         settings.maxZone, counters)
                     : FindAddress(messages.block, currentPerson, settings.maxZone, counters);
    // Only a message the directory counted is recorded: one without an address, with a bad zone or
    // from a twit is read again as new by a later run with other settings.
    if (found) {
      AddPerson(folx, currentPerson);
      RecordMessage(ledger, identities);
    }
    if (folx.peopleCount >= kFolxSlots) return true;
  }
  return false;
}
