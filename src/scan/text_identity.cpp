#include "scan/text_identity.h"

#include <cstring>
#include <string>
#include <vector>

#include "scan/message_header.h"
#include "text/short_digest.h"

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

std::string_view Batched(const TextIdentity& identity) {
  return std::string_view(reinterpret_cast<const char*>(identity.batch), identity.batched);
}

void FeedBatch(TextIdentity& identity) {
  if (!identity.allStarted) {
    StartDigest(identity.all);
    identity.allStarted = true;
  }
  FeedDigest(identity.all, Batched(identity));
  identity.batched = 0;
}

void FeedLineDigest(TextIdentity& identity, const Digest& digest) {
  if (identity.batched + kDigestSize > TextIdentity::kBatch) FeedBatch(identity);
  std::memcpy(identity.batch + identity.batched, digest.bytes, kDigestSize);
  identity.batched += kDigestSize;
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
  EndLine(identity, kind, !line.empty(), line.empty() ? Digest{} : QuickDigestOf(line));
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

// The line ends of the text, found 64 bytes at a time in one pass for the three bytes together and
// kept as a mask of bits, so that the next is found with a few instructions, however short the
// line.
struct LineEnds {
  std::string_view text;
  std::size_t base = 0;    // where the 64 bytes of the mask begin
  std::uint64_t mask = 0;  // bit i: the byte at base + i ends a line
};

bool EndsLine(char c) {
  return c == '\xE3' || c == '\r' || c == '\n';
}

bool IsMsgidLine(std::string_view line) {
  return line.size() > 6 && (line[0] == '\x01' || line[0] == '@') &&
         line.compare(1, 6, "MSGID:") == 0;
}

#if defined(__SSE2__)
typedef char Bytes16 __attribute__((vector_size(16)));

std::uint64_t LineEndMask16(const char* bytes) {
  Bytes16 b;
  std::memcpy(&b, bytes, sizeof b);
  const Bytes16 ends =
      reinterpret_cast<Bytes16>(b == static_cast<char>('\xE3')) | (b == '\r') | (b == '\n');
  return static_cast<unsigned>(__builtin_ia32_pmovmskb128(ends));
}
#endif

// The mask of the 64 bytes from `base` on; bytes past the text's end end no line.
std::uint64_t LineEndMask(std::string_view text, std::size_t base) {
  const char* bytes = text.data() + base;
  char tail[64] = {};
  if (text.size() - base < sizeof tail) {
    std::memcpy(tail, bytes, text.size() - base);
    bytes = tail;
  }
#if defined(__SSE2__)
  return LineEndMask16(bytes) | LineEndMask16(bytes + 16) << 16 | LineEndMask16(bytes + 32) << 32 |
         LineEndMask16(bytes + 48) << 48;
#else
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(EndsLine(bytes[i])) << i;
  return mask;
#endif
}

LineEnds StartLineEnds(std::string_view text) {
  LineEnds ends;
  ends.text = text;
  if (!text.empty()) ends.mask = LineEndMask(text, 0);
  return ends;
}

// The next line end at or after `from`, which never goes back, or the text's size.
std::size_t NextLineEnd(LineEnds& ends, std::size_t from) {
  for (;;) {
    if (from < ends.base + 64) {
      const std::size_t passed = from > ends.base ? from - ends.base : 0;
      const std::uint64_t left = ends.mask & (~std::uint64_t{0} << passed);
      if (left != 0) return ends.base + static_cast<std::size_t>(__builtin_ctzll(left));
    }
    ends.base += 64;
    if (ends.base >= ends.text.size()) return ends.text.size();
    ends.mask = LineEndMask(ends.text, ends.base);
  }
}

}  // namespace

void StartTextIdentity(TextIdentity& identity, const char* header) {
  static_assert(TextIdentity::kBatch >= 1 + kFieldsEnd - kFieldsAt + kDigestSize);
  identity.batch[0] = static_cast<unsigned char>(kFromLines);
  std::memcpy(identity.batch + 1, header + kFieldsAt, kFieldsEnd - kFieldsAt);
  identity.batched = 1 + kFieldsEnd - kFieldsAt;
  identity.allStarted = false;
  identity.lineOpen = false;
  identity.heldCount = 0;
  identity.blanksFed = false;
  identity.afterKludge = false;
  identity.haveCandidate = false;
  identity.findMsgid = false;
  identity.msgidLine = std::string_view::npos;
}

void FeedTextIdentity(TextIdentity& identity, std::string_view piece) {
  LineEnds ends = StartLineEnds(piece);
  for (std::size_t at = 0; at < piece.size();) {
    const std::size_t end = NextLineEnd(ends, at);
    const std::string_view line = piece.substr(at, end - at);
    if (identity.findMsgid && !identity.lineOpen && identity.msgidLine == std::string_view::npos &&
        IsMsgidLine(line)) {
      identity.msgidLine = at;
    }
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
  // The same bytes give the same digest, at once or in pieces.
  if (!identity.allStarted) return QuickDigestOf(Batched(identity));
  FeedBatch(identity);
  return EndDigest(identity.all);
}

Digest PlainTextIdentity(const char* header, std::string_view text) {
  std::vector<std::string_view> lines;  // the lines that are not empty or blanks and NULs alone
  for (std::size_t start = 0;;) {
    std::size_t end = start;
    while (end < text.size() && !EndsLine(text[end])) ++end;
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
