#include "scan/packet_scan.h"

#include "scan/address_finder.h"
#include "scan/headers_address.h"
#include "scan/twit_filter.h"
#include "system/console.h"

namespace {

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
                     Ledger& ledger, IdentityMaking making) {
  scan.settings = &settings;
  scan.counters = RunCounters();
  OpenMessageFile(scan.messages, messagesPath);
  StartLedgerScan(ledger, scan.messages.size);
  scan.blockIdentities = HoldsBlockIdentities(ledger);
  scan.fromHeaders = settings.addressFrom == AddressSource::kHeaders;
  scan.fromOrigin = settings.addressFrom == AddressSource::kOrigin || scan.fromHeaders;
  if (scan.fromHeaders) OpenHeadersFile(scan.headers, headersPath);
  ReadBlock(scan.messages);  // the packet header, which holds nothing the scan needs
  if (making == IdentityMaking::kAhead) {
    StartIdentityAhead(scan.ahead, messagesPath, scan.blockIdentities);
  }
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
  IdentityAhead& ahead = scan.ahead;
  AheadIdentity made;
  while (!messages.endReached) {
    ReadBlock(messages);
    const std::uint64_t headerOffset = messages.position - kBlockSize;
    const std::int64_t blockCount = TakeHeaderFields(messages.block, currentPerson,
                                                     settings.yourNames, names, settings.upperCase);
    if (blockCount <= 0) continue;
    const std::int64_t textBlocks = blockCount - 1;
    OriginSearch* const search = fromOrigin ? &originSearch : nullptr;
    MessageIdentities identities;
    if (IdentityAheadRunning(ahead) && NextAheadIdentity(ahead, made) &&
        made.headerOffset == headerOffset && made.blockCount == blockCount) {
      ReadMessageText(messages, textBlocks, nullptr, search);
      identities = made.identities;
    } else {
      EndIdentityAhead(ahead);
      StartMessageIdentity(identity, messages.block, static_cast<std::size_t>(textBlocks),
                           blockIdentities);
      ReadMessageText(messages, textBlocks, &identity, search);
      identities = EndMessageIdentity(identity);
    }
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
