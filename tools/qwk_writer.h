#pragma once
// A small writer of QWK message files (MESSAGES.DAT), used by the tests, the sample packet and
// the benchmarks to lay out packets byte for byte the way KESTRAN reads them.
#include <cstddef>
#include <stdexcept>  // WriteBytes throws std::runtime_error
#include <string>
#include <string_view>
#include <vector>

#include "scan/message_header.h"

namespace qwk {

using ::kBlockSize;
constexpr char kLineSeparator = '\xE3';  // QWK ends text lines with 0xE3 instead of CR LF
constexpr char kActiveFlag = '\xE1';

// One message as the writer lays it out in a QWK header block and its text blocks.
struct Message {
  std::string to = "ALL";
  std::string from;
  std::string subject = "Hello";
  std::string date = "01-15-94";  // MM-DD-YY, columns 9-16 (exact 8 chars, cut/padded)
  std::string time = "12:30";     // HH:MM, columns 17-21
  std::string text;               // message text; '\n' is written as the QWK line separator 0xE3
  std::string blockCountField;  // when not empty, written as-is (cut/padded with blanks to 6) into
                                // columns 117-122 instead of the true count; lets tests write 0,
                                // -3, " 1 2  ", "12abc " ...
  int number = 0;               // message number for columns 2-8; 0 means "its position in the
                                // packet"
};

// Block 1 of MESSAGES.DAT: the text padded with blanks to 128 bytes.
std::string PacketHeaderBlock(
    std::string_view text =
        "Produced by Qmail...Copyright (c) 1987 by Sparkware.  All Rights Reserved");

// The header block plus text blocks of one message: the header's fields where the layout of
// scan/message_header.h puts them (status, password and reference blank, the active flag 0xE1,
// conference and logical message number binary 0), each cut or padded with blanks to its width;
// text converted ('\n' -> 0xE3) and padded with blanks to whole 128-byte blocks.
// An empty text still gets no text block: block count 1 (the header block alone).
// `number` is the message's position in the packet, written when message.number is 0.
std::string MessageBlocks(const Message& message, int number);

// A whole MESSAGES.DAT: the packet header block, then every message in order (numbers 1, 2, ...).
std::string BuildMessagesDat(const std::vector<Message>& messages);

// FidoNet-style text: the body, an empty line, "--- " + tearline,
// " * Origin: " + origin + " (" + address + ")". Every line, the origin line included, ends with
// '\n', as QWK text lines end with their separator; a body that already ends with '\n' gets no
// second one, and an empty body gives no body line.
std::string FidoText(std::string_view body, std::string_view origin, std::string_view address,
                     std::string_view tearline = "GoldED+ 1.1.5");

// A short message from the sender at the address, ended by a tear line and an origin line.
Message FidoMessage(const std::string& from, const std::string& to, std::string_view address,
                    const std::string& date = "01-15-94", const std::string& time = "12:30");

// Writes bytes to a file, replacing it; throws std::runtime_error on failure.
void WriteBytes(const std::string& path, std::string_view bytes);

// Helpers for callers that build messages themselves.

// The text fitted to exactly `width` bytes: cut, or padded with blanks on the right.
std::string FitLeft(std::string_view text, std::size_t width);

// The number of 128-byte blocks MessageBlocks gives the message, header block included.
std::size_t BlockCount(const Message& message);

// Where the message's final block begins inside its text (0-based byte offset into
// message.text), so a caller can check that an origin line lies wholly in the final block.
// For a message without text the final block is the header block, and the result is 0.
std::size_t FinalBlockTextOffset(const Message& message);

}  // namespace qwk
