/*
 * Builds QWK message data in memory as a string of whole blocks, with a separate step that puts
 * bytes on disk. BuildMessagesDat starts with the packet header block and appends the output of
 * MessageBlocks for each message. The block layout, BlockCount and FinalBlockTextOffset all rely
 * on TextBlockCount, so sizes reported to callers match what is written. FidoText shapes message
 * text beforehand, while line separators are converted only during layout.
 */
#include "qwk_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qwk {

std::string FitLeft(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

namespace {

void PutField(std::string& block, HeaderField field, std::string_view text) {
  // The replacement is exactly field.width bytes, so the block keeps its length and later fields
  // keep their offsets.
  block.replace(field.at, field.width, FitLeft(text, field.width));
}

std::size_t TextBlockCount(const std::string& text) {
  // Rounds up: with 128-byte blocks, 0 bytes give 0, 128 give 1 and 129 give 2. Raw text size is
  // enough because each '\n' becomes a single separator byte.
  return (text.size() + kBlockSize - 1) / kBlockSize;
}

}  // namespace

std::string PacketHeaderBlock(std::string_view text) {
  return FitLeft(text, kBlockSize);
}

std::size_t BlockCount(const Message& message) {
  return 1 + TextBlockCount(message.text);
}

std::size_t FinalBlockTextOffset(const Message& message) {
  const std::size_t blocks = TextBlockCount(message.text);
  // Without the zero case, the unsigned subtraction would wrap. A 300-byte text fills 3 blocks, so
  // its last one starts at 256.
  return blocks == 0 ? 0 : (blocks - 1) * kBlockSize;
}

std::string MessageBlocks(const Message& message, int number) {
  const std::size_t textBlocks = TextBlockCount(message.text);
  std::string out(kBlockSize * (1 + textBlocks), ' ');

  std::string header(kBlockSize, ' ');
  const int shownNumber = message.number != 0 ? message.number : number;
  PutField(header, kNumberField, std::to_string(shownNumber));
  PutField(header, kDateField, message.date);
  PutField(header, kTimeField, message.time);
  PutField(header, kToField, message.to);
  PutField(header, kFromField, message.from);
  PutField(header, kSubjectField, message.subject);
  // The password and the reference number stay blank.
  PutField(
      header, kBlockCountField,
      message.blockCountField.empty() ? std::to_string(1 + textBlocks) : message.blockCountField);
  header[kActiveFlagAt] = kActiveFlag;
  // The header is prefilled with blanks, so zeros must be stored explicitly; two blanks would read
  // as 8224.
  header[kConferenceAt] = '\0';  // conference number 0, little-endian word
  header[kConferenceAt + 1] = '\0';
  header[kLogicalNumberAt] = '\0';  // logical message number word, 0
  header[kLogicalNumberAt + 1] = '\0';
  out.replace(0, kBlockSize, header);

  // The text follows the header; the blanks already in `out` pad its last block.
  for (std::size_t i = 0; i < message.text.size(); ++i) {
    const char c = message.text[i];
    out[kBlockSize + i] = c == '\n' ? kLineSeparator : c;
  }
  return out;
}

std::string BuildMessagesDat(const std::vector<Message>& messages) {
  std::string out = PacketHeaderBlock();
  int number = 0;
  // The counter advances even for a message carrying its own number, so the third message defaults
  // to 3 regardless.
  for (const Message& message : messages) out += MessageBlocks(message, ++number);
  return out;
}

std::string FidoText(std::string_view body, std::string_view origin, std::string_view address,
                     std::string_view tearline) {
  std::string text(body);
  // The empty check must come first, since back() on an empty string is undefined.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += '\n';
  text += "--- ";
  text += tearline;
  text += '\n';
  text += " * Origin: ";
  text += origin;
  text += " (";
  text += address;
  text += ")\n";
  return text;
}

Message FidoMessage(const std::string& from, const std::string& to, std::string_view address,
                    const std::string& date, const std::string& time) {
  Message message;
  message.from = from;
  message.to = to;
  message.date = date;
  message.time = time;
  // The number stays 0, so layout uses the packet position.
  message.text = FidoText("Hello there, see you soon.", "The Fox Hole", address);
  return message;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Saved now because fclose may overwrite errno before the error is reported.
  const int writeErrno = errno;
  // fclose flushes, so its failure is a write failure too (a full disk shows up here).
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    throw std::runtime_error("cannot write " + path + ": " +
                             std::strerror(written ? errno : writeErrno));
  }
}

}  // namespace qwk
