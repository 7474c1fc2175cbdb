#include "scan/packet_scan.h"

#include "scan/headers_address.h"
#include "system/console.h"

namespace {

// Lookups are started this many messages ahead, so that the filters' memory is on its way while
// the messages before are decided.
constexpr std::size_t kPrefetchAhead = 4;

// True when the message was counted before: any of its identities is in the ledger or was
// recorded earlier in the packet.
bool KnownMessage(Ledger& ledger, const ScannedMessage& made) {
  const MessageIdentities& identities = made.identities;
  return KnownIdentity(ledger, identities.text, made.perhapsInLedger.text) ||
         (identities.haveMsgid &&
          KnownIdentity(ledger, identities.msgid, made.perhapsInLedger.msgid)) ||
         (identities.haveBlocks &&
          KnownIdentity(ledger, identities.blocks, made.perhapsInLedger.blocks));
}

// A counted message records its text identity and its MSGID identity; the identity of whole text
// blocks is only looked up, in ledgers of the first layout.
void RecordMessage(Ledger& ledger, const MessageIdentities& identities) {
  RecordIdentity(ledger, identities.text);
  if (identities.haveMsgid) RecordIdentity(ledger, identities.msgid);
}

// What becomes of a message as read: passed over when counted before, skipped for a twit, and
// otherwise counted with or without an address; only a message the directory counted is recorded,
// so one without an address, with a bad zone or from a twit is read again as new by a later run
// with other settings.
void DecideMessage(PacketScan& scan, Folx& folx, Ledger& ledger, ScannedMessage& made) {
  RunCounters& counters = scan.counters;
  if (KnownMessage(ledger, made)) {
    ConsoleMark('=');
    ++counters.passedOver;
    return;
  }
  if (made.twit) {
    ++counters.twitSkipped;
    return;
  }
  const bool fromHeaders =
      scan.fromHeaders && HeadersAddress(scan.headers, made.headerOffset, made.person,
                                         scan.settings->maxZone, counters.badZone);
  if (!fromHeaders) counters.badZone += made.badZone;
  if (fromHeaders || made.found) {
    ++counters.withAddress;
    ConsoleMark('.');
    AddPerson(folx, made.person, fromHeaders ? KeysOf(made.person) : made.keys);
    RecordMessage(ledger, made.identities);
  } else {
    ++counters.withoutAddress;
    ConsoleMark('?');
  }
}

// The next message the threads read, its later ones' lookups started; nullptr at the end.
ScannedMessage* NextMessageAhead(PacketScan& scan, const Ledger& ledger) {
  ScannedMessage* const made = NextAheadMessage(scan.ahead);
  if (made == nullptr) return nullptr;
  const MessageBatch& batch = *scan.ahead.holding;
  if (scan.ahead.next + kPrefetchAhead <= batch.count) {
    PrefetchIdentity(ledger, batch.made[scan.ahead.next + kPrefetchAhead - 1].identities.text);
  }
  return made;
}

}  // namespace

void StartPacketScan(PacketScan& scan, const ScanSettings& settings,
                     const std::string& messagesPath, const std::string& headersPath,
                     Ledger& ledger, ScanReading reading) {
  scan.settings = &settings;
  scan.counters = RunCounters();
  OpenMessageFile(scan.messages, messagesPath);
  StartLedgerScan(ledger, scan.messages.size);
  const bool blockIdentities = HoldsBlockIdentities(ledger);
  scan.fromHeaders = settings.addressFrom == AddressSource::kHeaders;
  if (scan.fromHeaders) OpenHeadersFile(scan.headers, headersPath);
  StartMessageReader(scan.reader, settings, blockIdentities, ledger);
  ReadBlock(scan.messages);  // the packet header, which holds nothing the scan needs
  if (reading == ScanReading::kAhead) {
    StartMessageAhead(scan.ahead, messagesPath, settings, blockIdentities, ledger);
  }
}

bool ScanUntilTableFull(PacketScan& scan, Folx& folx, Ledger& ledger) {
  if (MessageAheadRunning(scan.ahead)) {
    while (ScannedMessage* const made = NextMessageAhead(scan, ledger)) {
      DecideMessage(scan, folx, ledger, *made);
      if (folx.peopleCount >= kFolxSlots) return true;
    }
    EndMessageAhead(scan.ahead);
    return false;
  }
  while (!scan.messages.endReached) {
    if (!ReadScannedMessage(scan.reader, scan.messages, scan.read)) continue;
    DecideMessage(scan, folx, ledger, scan.read);
    if (folx.peopleCount >= kFolxSlots) return true;
  }
  return false;
}
