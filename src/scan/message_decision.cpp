#include "scan/message_decision.h"

#include "scan/headers_address.h"
#include "system/console.h"

namespace {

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

}  // namespace

void DecideMessage(Ledger& ledger, HeadersFile* headers, std::int64_t maxZone,
                   ScannedMessage& made) {
  made.badZoneCounted = 0;
  if (KnownMessage(ledger, made)) {
    made.fate = MessageFate::kPassedOver;
    return;
  }
  if (made.twit) {
    made.fate = MessageFate::kTwit;
    return;
  }
  const bool fromHeaders =
      headers != nullptr &&
      HeadersAddress(*headers, made.headerOffset, made.person, maxZone, made.badZoneCounted);
  if (!fromHeaders) made.badZoneCounted += made.badZone;
  if (!fromHeaders && !made.found) {
    made.fate = MessageFate::kWithoutAddress;
    return;
  }
  made.fate = MessageFate::kWithAddress;
  if (fromHeaders) made.keys = KeysOf(made.person);
  RecordMessage(ledger, made.identities);
}

void TakeDecidedMessage(const ScannedMessage& made, RunCounters& counters, Folx& folx) {
  counters.badZone += made.badZoneCounted;
  switch (made.fate) {
    case MessageFate::kPassedOver:
      ConsoleMark('=');
      ++counters.passedOver;
      return;
    case MessageFate::kTwit:
      ++counters.twitSkipped;
      return;
    case MessageFate::kWithAddress:
      ++counters.withAddress;
      ConsoleMark('.');
      AddPerson(folx, made.person, made.keys);
      return;
    case MessageFate::kWithoutAddress:
      ++counters.withoutAddress;
      ConsoleMark('?');
      return;
  }
}
