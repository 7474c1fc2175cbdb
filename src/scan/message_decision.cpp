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
  if (KnownMessage(ledger, made)) {
    made.fate = MessageFate::kPassedOver;
    made.badZone = 0;
    return;
  }
  if (made.twit) {
    made.fate = MessageFate::kTwit;
    made.badZone = 0;
    return;
  }
  std::int64_t badInHeaders = 0;
  const bool fromHeaders = headers != nullptr && HeadersAddress(*headers, made.headerOffset,
                                                                made.person, maxZone, badInHeaders);
  made.badZone = badInHeaders + (fromHeaders ? 0 : made.badZone);
  if (!fromHeaders && !made.found) {
    made.fate = MessageFate::kWithoutAddress;
    return;
  }
  made.fate = MessageFate::kWithAddress;
  if (fromHeaders) made.keys = KeysOf(made.person);
  RecordMessage(ledger, made.identities);
}

void TakeDecidedMessage(const ScannedMessage& made, RunCounters& counters, Folx& folx) {
  counters.badZone += made.badZone;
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
