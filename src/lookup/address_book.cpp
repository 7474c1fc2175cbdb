#include "lookup/address_book.h"

#include <algorithm>

#include "lookup/database_reader.h"
#include "system/files.h"
#include "text/blanks_and_case.h"
#include "text/failure_text.h"

namespace {

// A line of the book without its line end (a CR before the LF too) and blanks at its ends.
std::string_view BookLine(std::string_view text, std::size_t& at) {
  const std::size_t end = std::min(text.find('\n', at), text.size());
  std::string_view line = text.substr(at, end - at);
  at = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return TrimBlanks(line);
}

void Hold(HeldBook& book, std::string_view name, std::string_view address) {
  book.names.insert(BookNameKey(name));
  book.addresses.insert(BookAddressKey(name, address));
}

// MultiMail: records of a name line, an address line and what follows up to an empty line.
void ReadMultiMailRecords(HeldBook& book) {
  const std::string_view text = book.bytes;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::string_view name = BookLine(text, at);
    if (name.empty()) continue;
    const std::string_view address = at < text.size() ? BookLine(text, at) : std::string_view();
    Hold(book, name, address);
    // The lines after the address, up to the empty one, belong to the record.
    std::string_view rest = address;
    while (!rest.empty() && at < text.size()) rest = BookLine(text, at);
  }
}

// GoldED+: a line "macro,name,address" (what may follow the address after a comma is its subject).
void ReadGoldEdRecords(HeldBook& book) {
  const std::string_view text = book.bytes;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::string_view line = BookLine(text, at);
    const std::size_t first = line.find(',');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find(',', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view macro = TrimBlanks(line.substr(0, first));
    const std::string_view name = line.substr(first + 1, second - first - 1);
    std::string_view address = line.substr(second + 1);
    address = address.substr(0, address.find(','));
    book.macros.insert(BookNameKey(macro));
    Hold(book, name, TrimBlanks(address));
  }
}

}  // namespace

std::string BookNameKey(std::string_view name) {
  std::string key(TrimBlanks(name));
  for (char& c : key) c = LowerLetter(c);
  return key;
}

std::string BookAddressKey(std::string_view name, std::string_view address) {
  FidoAddress fido;
  const std::string_view trimmed = TrimBlanks(address);
  return BookNameKey(name) + '\n' +
         (ReadFidoAddress(trimmed, fido) ? AddressText(fido) : std::string(trimmed));
}

bool HoldsName(const HeldBook& book, std::string_view name) {
  return book.names.count(BookNameKey(name)) != 0;
}

bool HoldsAddress(const HeldBook& book, std::string_view name, std::string_view address) {
  return book.addresses.count(BookAddressKey(name, address)) != 0;
}

bool ReadHeldBook(const std::string& path, bool goldEd, HeldBook& book) {
  book = HeldBook();
  if (KindOfEntry(FollowLinks(path)) != EntryKind::kRegular) return false;
  OpenFile file;
  if (OpenForReading(path, file) != SystemError::kNone || !IsRegularFile(file)) return false;
  book.bytes.resize(FileSize(file));
  std::size_t got = 0;
  StopIfFailed(ReadFull(file, book.bytes.data(), book.bytes.size(), 0, got), path);
  book.bytes.resize(got);
  if (goldEd) {
    ReadGoldEdRecords(book);
  } else {
    ReadMultiMailRecords(book);
  }
  return true;
}

std::string BookSeparator(const HeldBook& book, bool goldEd) {
  const std::string& text = book.bytes;
  if (text.empty()) return "";
  const std::string lineEnd = goldEd ? "\r\n" : "\n";
  if (text.back() != '\n') return goldEd ? lineEnd : lineEnd + lineEnd;
  if (goldEd) return "";
  // The last line is empty when the line end before it follows another line end directly.
  std::size_t end = text.size() - 1;
  if (end > 0 && text[end - 1] == '\r') --end;
  return end == 0 || text[end - 1] == '\n' ? "" : lineEnd;
}
