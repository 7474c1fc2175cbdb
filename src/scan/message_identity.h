// What makes two messages the same message: the MSGID kludge when the text holds one, and always
// the text identity (scan/text_identity.h), which stays the same whether a mail door kept the
// kludge lines or not. Ledgers of the first layout also hold, for a message without a MSGID, the
// identity of its header fields with its whole text blocks, which is made only for them. Each
// identity is a digest, so that every message costs the ledger the same few bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "scan/message_header.h"
#include "scan/text_identity.h"
#include "text/digest.h"

// The identity of one message, taken in pieces as the scan reads its text blocks.
struct MessageIdentity {
  TextIdentity lines;
  bool wantBlocks = false;     // the identity of the whole text blocks is made too
  DigestMaker blocks;          // header fields and every text block before the held one
  char held[kBlockSize] = {};  // the latest block fed: it may be the last, which is trimmed
  bool holding = false;
  std::size_t textSize = 0;  // bytes of text the message has, from its block count
  bool oneRun = false;       // the first piece held the whole text
  // The search for the first MSGID line, byte by byte, for text that comes in several pieces.
  bool atLineStart = true;
  int matched = 0;  // bytes of "\1MSGID:" or "@MSGID:" matched so far
  enum class Msgid { kSearching, kValue, kEnded } msgid = Msgid::kSearching;
  // The MSGID value is digested as it comes, its blanks held back until a later byte shows that
  // they are not trailing ones, so that no value is ever copied whole.
  DigestMaker value;
  bool valueBegun = false;
  std::size_t heldBlanks = 0;
  bool haveMsgid = false;  // the MSGID line was found whole and its value is not empty
  Digest msgidDigest;
};

// The identities of one message.
struct MessageIdentities {
  Digest text;
  bool haveMsgid = false;
  Digest msgid;
  bool haveBlocks = false;  // asked for, and the message has no MSGID
  Digest blocks;
};

// Starts the identity of the message whose header block this is, with this many text blocks; with
// wantBlocks, the identity of the whole text blocks is made as well.
void StartMessageIdentity(MessageIdentity& identity, const char* header, std::size_t textBlocks,
                          bool wantBlocks);
// The next text blocks, in order: whole 128-byte blocks.
void FeedMessageIdentity(MessageIdentity& identity, std::string_view blocks);
// The identities, once every text block was fed.
MessageIdentities EndMessageIdentity(MessageIdentity& identity);

// The same identities (that of the whole text blocks always, when there is no MSGID) from the
// header and the whole text at once, read the plain way: the reference the piecewise reading is
// tested against.
MessageIdentities PlainMessageIdentities(const char* header, std::string_view text);
