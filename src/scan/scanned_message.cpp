#include "scan/scanned_message.h"

#include "scan/address_finder.h"
#include "scan/run_counters.h"
#include "scan/twit_filter.h"

void StartMessageReader(MessageReader& reader, const ScanSettings& settings, bool wantBlocks,
                        const Ledger& ledger) {
  reader.settings = &settings;
  reader.ledger = &ledger;
  reader.fromOrigin = settings.addressFrom != AddressSource::kLastBlock;
  reader.wantBlocks = wantBlocks;
}

void ReadMessageText(MessageFile& messages, std::int64_t textBlocks, MessageIdentity* identity,
                     OriginSearch* search) {
  std::string_view blocks;
  if (textBlocks > 0) blocks = ReadBlockRun(messages, textBlocks);
  if (static_cast<std::int64_t>(blocks.size() / kBlockSize) == textBlocks) {
    if (identity != nullptr) FeedMessageIdentity(*identity, blocks);
    if (search != nullptr) SearchWholeOriginText(*search, blocks);
    return;
  }
  if (search != nullptr) StartOriginSearch(*search);
  for (std::int64_t read = 0;;) {
    if (identity != nullptr) FeedMessageIdentity(*identity, blocks);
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

bool ReadScannedMessage(MessageReader& reader, MessageFile& messages, ScannedMessage& made) {
  const ScanSettings& settings = *reader.settings;
  ReadBlock(messages);
  made.headerOffset = messages.position - kBlockSize;
  made.blockCount = TakeHeaderFields(messages.block, made.person, settings.yourNames, reader.names,
                                     settings.upperCase);
  if (made.blockCount <= 0) return false;
  const std::int64_t textBlocks = made.blockCount - 1;
  OriginSearch* const search = reader.fromOrigin ? &reader.origin : nullptr;
  StartMessageIdentity(reader.identity, messages.block, static_cast<std::size_t>(textBlocks),
                       reader.wantBlocks);
  ReadMessageText(messages, textBlocks, &reader.identity, search);
  made.identities = EndMessageIdentity(reader.identity);
  made.twit = IsTwit(made.person, settings.twitNames, settings.upperCase);
  // The address is searched while the text is still in the window: the origin search of a whole
  // text reads it there.
  RunCounters counted;
  made.found =
      search != nullptr
          ? FindOriginAddress(*search, messages.block, made.person, settings.maxZone, counted)
          : FindAddress(messages.block, made.person, settings.maxZone, counted);
  made.badZone = counted.badZone;
  if (made.found) made.keys = KeysOf(made.person);
  const Ledger& ledger = *reader.ledger;
  const MessageIdentities& identities = made.identities;
  made.perhapsInLedger.text = PerhapsInLedger(ledger, identities.text);
  made.perhapsInLedger.msgid = identities.haveMsgid && PerhapsInLedger(ledger, identities.msgid);
  made.perhapsInLedger.blocks = identities.haveBlocks && PerhapsInLedger(ledger, identities.blocks);
  return true;
}
