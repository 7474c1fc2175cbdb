#include "scan/message_identity.h"

#include <cstring>

namespace {

// The header's date, time, To, From and subject lie together, from the date to the subject's end.
constexpr std::size_t kFieldsAt = kDateField.at;
constexpr std::size_t kFieldsEnd = kSubjectField.at + kSubjectField.width;
constexpr std::string_view kMsgidWord = "MSGID:";
// An identity from a MSGID and one from the text can never be taken for each other.
constexpr char kFromMsgid = 'M';
constexpr char kFromText = 'T';

bool EndsLine(char c) {
  return c == '\xE3' || c == '\r' || c == '\n';
}

bool BeginsKludge(char c) {
  return c == '\x01' || c == '@';
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The last block without its trailing blanks and NULs, which packers fill it out with differently.
std::string_view TrimmedLastBlock(std::string_view block) {
  while (!block.empty() && (block.back() == ' ' || block.back() == '\0')) block.remove_suffix(1);
  return block;
}

Digest MsgidDigest(std::string_view value) {
  DigestMaker maker;
  StartDigest(maker);
  FeedDigest(maker, std::string_view(&kFromMsgid, 1));
  FeedDigest(maker, value);
  return EndDigest(maker);
}

// The value after "MSGID:" from `at` to the end of its line, blanks trimmed at both ends.
std::string_view MsgidValue(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && !EndsLine(text[end])) ++end;
  std::string_view value = text.substr(at, end - at);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return TrimTrailingBlanks(value);
}

void FeedBlanks(DigestMaker& maker, std::size_t count) {
  static constexpr std::string_view kBlanks = "                                ";
  for (; count > kBlanks.size(); count -= kBlanks.size()) FeedDigest(maker, kBlanks);
  FeedDigest(maker, kBlanks.substr(0, count));
}

// The value's bytes up to the end of its line or of the piece; true when its line ended.
bool FeedMsgidValue(MessageIdentity& identity, std::string_view piece, std::size_t& at) {
  std::size_t end = at;
  while (end < piece.size() && !EndsLine(piece[end])) ++end;
  std::string_view bytes = piece.substr(at, end - at);
  at = end;
  if (!identity.valueBegun) {
    while (!bytes.empty() && bytes.front() == ' ') bytes.remove_prefix(1);
  }
  const std::string_view kept = TrimTrailingBlanks(bytes);
  if (!kept.empty()) {
    FeedBlanks(identity.value, identity.heldBlanks);
    FeedDigest(identity.value, kept);
    identity.valueBegun = true;
    identity.heldBlanks = 0;
  }
  if (identity.valueBegun) identity.heldBlanks += bytes.size() - kept.size();
  return end < piece.size();
}

// The byte-by-byte search, for text that comes in several pieces.
void SearchMsgid(MessageIdentity& identity, std::string_view piece) {
  for (std::size_t at = 0; at < piece.size(); ++at) {
    if (identity.msgid == MessageIdentity::Msgid::kValue) {
      if (FeedMsgidValue(identity, piece, at)) identity.msgid = MessageIdentity::Msgid::kEnded;
      return;
    }
    const char c = piece[at];
    if (identity.matched > 0) {
      if (c == kMsgidWord[static_cast<std::size_t>(identity.matched - 1)]) {
        if (++identity.matched == static_cast<int>(kMsgidWord.size()) + 1) {
          identity.msgid = MessageIdentity::Msgid::kValue;
          StartDigest(identity.value);
          FeedDigest(identity.value, std::string_view(&kFromMsgid, 1));
        }
        continue;
      }
      identity.matched = 0;
    } else if (identity.atLineStart && BeginsKludge(c)) {
      identity.matched = 1;
      identity.atLineStart = false;
      continue;
    }
    identity.atLineStart = EndsLine(c);
  }
}

void StartTextDigest(DigestMaker& maker, const char* header) {
  StartDigest(maker);
  FeedDigest(maker, std::string_view(&kFromText, 1));
  FeedDigest(maker, std::string_view(header + kFieldsAt, kFieldsEnd - kFieldsAt));
}

}  // namespace

void StartMessageIdentity(MessageIdentity& identity, const char* header, std::size_t textBlocks,
                          bool wantBlocks) {
  StartTextIdentity(identity.lines, header);
  identity.wantBlocks = wantBlocks;
  if (wantBlocks) StartTextDigest(identity.blocks, header);
  identity.holding = false;
  identity.textSize = textBlocks * kBlockSize;
  identity.oneRun = false;
  identity.atLineStart = true;
  identity.matched = 0;
  identity.msgid = MessageIdentity::Msgid::kSearching;
  identity.valueBegun = false;
  identity.heldBlanks = 0;
  identity.haveMsgid = false;
}

void FeedMessageIdentity(MessageIdentity& identity, std::string_view blocks) {
  if (blocks.empty()) return;
  const bool whole = !identity.holding && blocks.size() == identity.textSize;
  // The whole text in one piece, as nearly every message comes: its MSGID line is found by the
  // text identity's walk of its lines.
  identity.lines.findMsgid = whole;
  FeedTextIdentity(identity.lines, blocks);
  if (whole) {
    identity.oneRun = true;
    const std::size_t line = identity.lines.msgidLine;
    if (line != std::string_view::npos) {
      const std::string_view value = MsgidValue(blocks, line + 1 + kMsgidWord.size());
      identity.haveMsgid = !value.empty();
      if (identity.haveMsgid) identity.msgidDigest = MsgidDigest(value);
      identity.msgid = MessageIdentity::Msgid::kEnded;
    }
    // The blocks' identity stands only for a message without a MSGID.
    if (!identity.haveMsgid && identity.wantBlocks) {
      FeedDigest(identity.blocks, blocks.substr(0, blocks.size() - kBlockSize));
      FeedDigest(identity.blocks, TrimmedLastBlock(blocks.substr(blocks.size() - kBlockSize)));
    }
    return;
  } else if (identity.msgid != MessageIdentity::Msgid::kEnded) {
    SearchMsgid(identity, blocks);
  }
  if (identity.wantBlocks) {
    if (identity.holding) FeedDigest(identity.blocks, std::string_view(identity.held, kBlockSize));
    FeedDigest(identity.blocks, blocks.substr(0, blocks.size() - kBlockSize));
    std::memcpy(identity.held, blocks.data() + blocks.size() - kBlockSize, kBlockSize);
  }
  identity.holding = true;
}

MessageIdentities EndMessageIdentity(MessageIdentity& identity) {
  MessageIdentities identities;
  identities.text = EndTextIdentity(identity.lines);
  if (identity.haveMsgid || (!identity.oneRun && identity.valueBegun)) {
    identities.haveMsgid = true;
    identities.msgid = identity.haveMsgid ? identity.msgidDigest : EndDigest(identity.value);
  } else if (identity.wantBlocks) {
    if (identity.holding) {
      FeedDigest(identity.blocks, TrimmedLastBlock(std::string_view(identity.held, kBlockSize)));
    }
    identities.haveBlocks = true;
    identities.blocks = EndDigest(identity.blocks);
  }
  return identities;
}

MessageIdentities PlainMessageIdentities(const char* header, std::string_view text) {
  MessageIdentities identities;
  identities.text = PlainTextIdentity(header, text);
  // Line by line: the first line that begins with a MSGID kludge decides.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start;
    while (end < text.size() && !EndsLine(text[end])) ++end;
    const std::string_view line = text.substr(start, end - start);
    if (line.size() > kMsgidWord.size() && BeginsKludge(line[0]) &&
        line.substr(1, kMsgidWord.size()) == kMsgidWord) {
      std::string_view value = line.substr(1 + kMsgidWord.size());
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      value = TrimTrailingBlanks(value);
      if (!value.empty()) {
        identities.haveMsgid = true;
        identities.msgid = MsgidDigest(value);
        return identities;
      }
      break;
    }
    start = end + 1;
  }
  DigestMaker maker;
  StartTextDigest(maker, header);
  if (!text.empty()) {
    FeedDigest(maker, text.substr(0, text.size() - kBlockSize));
    FeedDigest(maker, TrimmedLastBlock(text.substr(text.size() - kBlockSize)));
  }
  identities.haveBlocks = true;
  identities.blocks = EndDigest(maker);
  return identities;
}
