// The text identity of a message: what stays the same when one mail door hands the message out with
// its kludge lines and another without them. It is the digest of the header's date, time, To, From
// and subject as they stand with the lines of the text that a reader sees: kludge lines (a line
// that begins with Ctrl-A, or with "@", one or more of A-Z, 0-9 and "-", then ":"), lines that
// begin with "SEEN-BY:", empty lines and lines of blanks and NULs are left out, and so is a single
// line that stands between two kludge lines once the empty lines are set aside (the rest of a
// kludge line that a byte 227 inside it cut), and each kept line's trailing blanks and NULs. Lines
// end at the byte 227, CR or LF.
//
// Each kept line goes into the identity as its own digest, so that a line is decided when it ends,
// whatever its length, and the text can come in pieces of any size with bounded memory.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/digest.h"

struct TextIdentity {
  // The bytes digested: a mark and the header fields, then the digest of every kept line. They are
  // gathered here and digested at once when they fit, as they do for most messages, since a
  // digest fed in pieces costs more; past that they are fed to `all` a batch at a time.
  static constexpr std::size_t kBatch = 1 + 88 + 64 * kDigestSize;
  unsigned char batch[kBatch] = {};
  std::size_t batched = 0;  // bytes
  bool allStarted = false;
  DigestMaker all;
  // The line that the end of the latest piece left open.
  bool lineOpen = false;
  int kind = 0;          // what the beginning of the open line makes it, so far
  int matched = 0;       // bytes of "SEEN-BY:", or of the word after "@", matched so far
  bool content = false;  // the open line has a byte that is no blank and no NUL
  DigestMaker line;      // the open line up to its latest byte that is no blank or NUL
  // Blanks and NULs of the open line after its latest other byte: held until a later byte shows
  // that they are not trailing; a longer run goes into the line's digest, which is first copied.
  static constexpr std::size_t kHeld = 256;
  char held[kHeld] = {};
  std::size_t heldCount = 0;
  bool blanksFed = false;
  DigestMaker beforeBlanks;
  // The lines before: whether the latest line that was not empty was a kludge line, and the digest
  // of a kept line right after one, which a kludge line after it leaves out.
  bool afterKludge = false;
  bool haveCandidate = false;
  Digest candidate;
  // Asked for by the message identity, for a text that comes whole: where the first line that
  // begins with Ctrl-A or "@" and then "MSGID:" begins, found on the way; npos when none.
  bool findMsgid = false;
  std::size_t msgidLine = std::string_view::npos;
};

// Starts the identity of the message whose 128-byte header block this is.
void StartTextIdentity(TextIdentity& identity, const char* header);
// The next piece of the text, in order; pieces may cut lines anywhere.
void FeedTextIdentity(TextIdentity& identity, std::string_view piece);
// The identity, once the whole text was fed.
Digest EndTextIdentity(TextIdentity& identity);

// The same identity from the whole text, read the plain way: the text cut into lines, the empty
// ones set aside, each left line judged with its neighbours. The reference of the piecewise
// reading.
Digest PlainTextIdentity(const char* header, std::string_view text);
