#include "scan/text_identity.h"

#include <cstring>
#include <string>
#include <vector>

#include "scan/message_header.h"

namespace {

// The header's date, time, To, From and subject lie together, from the date to the subject's end.
constexpr std::size_t kFieldsAt = kDateField.at;
constexpr std::size_t kFieldsEnd = kSubjectField.at + kSubjectField.width;
// A text identity can never be taken for a MSGID identity or one of the whole text blocks.
constexpr char kFromLines = 'L';
constexpr std::string_view kSeenBy = "SEEN-BY:";

// What the beginning of a line makes it, read byte by byte: the first three are undecided.
enum Kind : int { kStart, kAtWord, kSeenByPrefix, kKludge, kSeenByLine, kOrdinary };

bool IsBlank(char c) {
  return c == ' ' || c == '\0';
}

bool IsKludgeWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool Decided(int kind) {
  return kind >= kKludge;
}

int StepKind(int kind, int& matched, char c) {
  switch (kind) {
    case kStart:
      if (c == '\x01') return kKludge;
      if (c == '@') {
        matched = 0;
        return kAtWord;
      }
      if (c == kSeenBy[0]) {
        matched = 1;
        return kSeenByPrefix;
      }
      return kOrdinary;
    case kAtWord:
      if (IsKludgeWordByte(c)) {
        ++matched;
        return kAtWord;
      }
      return c == ':' && matched > 0 ? kKludge : kOrdinary;
    case kSeenByPrefix:
      if (c != kSeenBy[static_cast<std::size_t>(matched)]) return kOrdinary;
      return ++matched == static_cast<int>(kSeenBy.size()) ? kSeenByLine : kSeenByPrefix;
    default:
      return kind;
  }
}

// The kind after the bytes; a line that ended undecided is an ordinary one.
int ClassifyBytes(int kind, int& matched, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size() && !Decided(kind); ++at) {
    kind = StepKind(kind, matched, bytes[at]);
  }
  return kind;
}

void FeedBatch(TextIdentity& identity) {
  FeedDigest(identity.all, std::string_view(reinterpret_cast<const char*>(identity.batch),
                                            identity.batched * kDigestSize));
  identity.batched = 0;
}

void FeedLineDigest(TextIdentity& identity, const Digest& digest) {
  if (identity.batched == TextIdentity::kBatch) FeedBatch(identity);
  std::memcpy(identity.batch + identity.batched * kDigestSize, digest.bytes, kDigestSize);
  ++identity.batched;
}

// One line ended: its kind (decided), whether it has a byte that is no blank or NUL, and the digest
// of its bytes without the trailing blanks and NULs (for an ordinary one).
void EndLine(TextIdentity& identity, int kind, bool content, const Digest& digest) {
  if (kind == kKludge) {
    identity.haveCandidate = false;  // it stood between two kludge lines
    identity.afterKludge = true;
    return;
  }
  if (!content) return;  // set aside: it changes nothing around it
  if (identity.haveCandidate) {
    FeedLineDigest(identity, identity.candidate);
    identity.haveCandidate = false;
  }
  // A SEEN-BY line is left out, but it stands between the lines around it.
  if (kind != kSeenByLine && identity.afterKludge) {
    identity.candidate = digest;
    identity.haveCandidate = true;
  } else if (kind != kSeenByLine) {
    FeedLineDigest(identity, digest);
  }
  identity.afterKludge = false;
}

// A line that lies whole in one piece.
void WholeLine(TextIdentity& identity, std::string_view line) {
  int matched = 0;
  int kind = ClassifyBytes(kStart, matched, line);
  if (!Decided(kind)) kind = kOrdinary;
  if (kind != kOrdinary) {
    EndLine(identity, kind, true, Digest{});
    return;
  }
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  EndLine(identity, kind, !line.empty(), line.empty() ? Digest{} : DigestOf(line));
}

// Blanks and NULs after the open line's latest other byte.
void HoldBlanks(TextIdentity& identity, std::string_view blanks) {
  if (blanks.empty()) return;
  if (identity.blanksFed) {
    FeedDigest(identity.line, blanks);
  } else if (identity.heldCount + blanks.size() <= TextIdentity::kHeld) {
    std::memcpy(identity.held + identity.heldCount, blanks.data(), blanks.size());
    identity.heldCount += blanks.size();
  } else {
    identity.beforeBlanks = identity.line;
    FeedDigest(identity.line, std::string_view(identity.held, identity.heldCount));
    FeedDigest(identity.line, blanks);
    identity.heldCount = 0;
    identity.blanksFed = true;
  }
}

// Bytes of a line that runs on past the piece or came from an earlier one.
void FeedOpenLine(TextIdentity& identity, std::string_view bytes) {
  if (!identity.lineOpen) {
    identity.lineOpen = true;
    identity.kind = kStart;
    identity.matched = 0;
    identity.content = false;
    StartDigest(identity.line);
    identity.heldCount = 0;
    identity.blanksFed = false;
  }
  identity.kind = ClassifyBytes(identity.kind, identity.matched, bytes);
  if (identity.kind == kKludge || identity.kind == kSeenByLine) return;  // never kept
  std::size_t last = bytes.size();
  while (last > 0 && IsBlank(bytes[last - 1])) --last;
  if (last > 0) {
    identity.content = true;
    if (identity.blanksFed) {
      identity.blanksFed = false;  // the blanks fed were no trailing ones
    } else {
      FeedDigest(identity.line, std::string_view(identity.held, identity.heldCount));
    }
    identity.heldCount = 0;
    FeedDigest(identity.line, bytes.substr(0, last));
  }
  HoldBlanks(identity, bytes.substr(last));
}

void CloseOpenLine(TextIdentity& identity) {
  if (identity.blanksFed) identity.line = identity.beforeBlanks;
  const int kind = Decided(identity.kind) ? identity.kind : kOrdinary;
  EndLine(identity, kind, identity.content || kind != kOrdinary,
          kind == kOrdinary && identity.content ? EndDigest(identity.line) : Digest{});
  identity.lineOpen = false;
  identity.heldCount = 0;
  identity.blanksFed = false;
}

// Where the next line end lies at or after `from`, each of the three bytes found with memchr and
// kept until it is passed, so that the text is looked at three times quickly instead of byte by
// byte.
struct LineEnds {
  std::string_view text;
  std::size_t next[3] = {0, 0, 0};
  bool known[3] = {false, false, false};
};

std::size_t NextLineEnd(LineEnds& ends, std::size_t from) {
  static constexpr char kEnds[3] = {'\xE3', '\r', '\n'};
  std::size_t nearest = ends.text.size();
  for (std::size_t i = 0; i < 3; ++i) {
    if (!ends.known[i] || ends.next[i] < from) {
      const void* found = std::memchr(ends.text.data() + from, kEnds[i], ends.text.size() - from);
      ends.next[i] =
          found == nullptr
              ? ends.text.size()
              : static_cast<std::size_t>(static_cast<const char*>(found) - ends.text.data());
      ends.known[i] = true;
    }
    if (ends.next[i] < nearest) nearest = ends.next[i];
  }
  return nearest;
}

void StartAll(DigestMaker& maker, const char* header) {
  StartDigest(maker);
  FeedDigest(maker, std::string_view(&kFromLines, 1));
  FeedDigest(maker, std::string_view(header + kFieldsAt, kFieldsEnd - kFieldsAt));
}

}  // namespace

void StartTextIdentity(TextIdentity& identity, const char* header) {
  StartAll(identity.all, header);
  identity.batched = 0;
  identity.lineOpen = false;
  identity.heldCount = 0;
  identity.blanksFed = false;
  identity.afterKludge = false;
  identity.haveCandidate = false;
}

void FeedTextIdentity(TextIdentity& identity, std::string_view piece) {
  LineEnds ends{piece, {}, {}};
  for (std::size_t at = 0; at < piece.size();) {
    const std::size_t end = NextLineEnd(ends, at);
    const std::string_view line = piece.substr(at, end - at);
    if (end == piece.size()) {  // the line runs on into the next piece
      FeedOpenLine(identity, line);
      break;
    }
    if (identity.lineOpen) {
      FeedOpenLine(identity, line);
      CloseOpenLine(identity);
    } else {
      WholeLine(identity, line);
    }
    at = end + 1;
  }
}

Digest EndTextIdentity(TextIdentity& identity) {
  if (identity.lineOpen) CloseOpenLine(identity);
  if (identity.haveCandidate) {
    FeedLineDigest(identity, identity.candidate);
    identity.haveCandidate = false;
  }
  FeedBatch(identity);
  return EndDigest(identity.all);
}

Digest PlainTextIdentity(const char* header, std::string_view text) {
  std::vector<std::string_view> lines;  // the lines that are not empty or blanks and NULs alone
  for (std::size_t start = 0;;) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\xE3' && text[end] != '\r' && text[end] != '\n') {
      ++end;
    }
    const std::string_view line = text.substr(start, end - start);
    if (line.find_first_not_of(std::string_view(" \0", 2)) != std::string_view::npos) {
      lines.push_back(line);
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  const auto isKludge = [](std::string_view line) {
    if (line[0] == '\x01') return true;
    if (line[0] != '@') return false;
    std::size_t word = 1;
    while (word < line.size() && IsKludgeWordByte(line[word])) ++word;
    return word > 1 && word < line.size() && line[word] == ':';
  };
  std::string kept(1, kFromLines);
  kept.append(header + kFieldsAt, kFieldsEnd - kFieldsAt);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (isKludge(line) || line.substr(0, kSeenBy.size()) == kSeenBy) continue;
    if (i > 0 && i + 1 < lines.size() && isKludge(lines[i - 1]) && isKludge(lines[i + 1])) continue;
    while (IsBlank(line.back())) line.remove_suffix(1);
    const Digest digest = DigestOf(line);
    kept.append(reinterpret_cast<const char*>(digest.bytes), kDigestSize);
  }
  return DigestOf(kept);
}
