// What the scan reads of one message by itself, before the ledger and the table decide what
// becomes of it: the header's facts, the identities, whether the sender is a twit and the address
// the text gives. It depends on nothing but the message and the settings, so threads can read
// messages ahead of the scan (scan/message_ahead.h) exactly as the scan reads them.
#pragma once

#include <cstdint>

#include "ledger/ledger.h"
#include "people/folx.h"
#include "people/person_record.h"
#include "scan/header_fields.h"
#include "scan/message_file.h"
#include "scan/message_identity.h"
#include "scan/origin_finder.h"
#include "scan/scan_settings.h"

// What becomes of a message (scan/message_decision.h).
enum class MessageFate : std::uint8_t { kPassedOver, kTwit, kWithAddress, kWithoutAddress };

struct ScannedMessage {
  std::uint64_t headerOffset = 0;
  std::int64_t blockCount = 0;  // header included
  PersonRecord person;          // date-time, name and counts; the address when `found`
  MessageIdentities identities;
  bool twit = false;
  bool found = false;  // the text gave an address, by the last-block or the origin rule
  // Addresses the text's search passed over for their zone; once the message is decided, the ones
  // the summary counts (none for a message passed over or a twit's).
  std::int64_t badZone = 0;
  PersonKeys keys;  // of the person with that address
  // What the ledger's filter says of each identity (ledger/ledger.h, PerhapsInLedger).
  struct {
    bool text = false;
    bool msgid = false;
    bool blocks = false;
  } perhapsInLedger;
  // What becomes of the message, decided after the reading, with the ledger.
  MessageFate fate = MessageFate::kPassedOver;
};

// What a reader of messages keeps from one message to the next.
struct MessageReader {
  const ScanSettings* settings = nullptr;
  bool fromOrigin = false;         // the origin rule; else the last-block rule
  bool wantBlocks = false;         // the identities of whole text blocks are made too
  const Ledger* ledger = nullptr;  // whose filter is asked
  MessageIdentity identity;
  OriginSearch origin;
  NameCache names;
};

// The ledger's filter must stay as it is while the reader reads.
void StartMessageReader(MessageReader& reader, const ScanSettings& settings, bool wantBlocks,
                        const Ledger& ledger);

// Reads the message text's blocks in order into its identity and the origin search, each when
// given: whole, when they lie together in the file's window, otherwise piece by piece; past the end
// of the file the rest is passed over, as the walk of the blocks always does. The last block read
// is the final block.
void ReadMessageText(MessageFile& messages, std::int64_t textBlocks, MessageIdentity* identity,
                     OriginSearch* search);

// Reads the next block as a message header and, when its block count is positive, the message;
// false for a block whose count is not, which the walk passes over.
bool ReadScannedMessage(MessageReader& reader, MessageFile& messages, ScannedMessage& made);
