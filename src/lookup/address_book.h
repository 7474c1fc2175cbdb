// An address book the user already keeps (MultiMail's address book, a GoldED+ NAMESFILE), read so
// that an export adds the directory's people to it instead of replacing it: every byte it holds is
// written out again, in its place, and the records are known by name and address.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

struct HeldBook {
  std::string bytes;                          // the whole file as it stands
  std::unordered_set<std::string> names;      // each record's name, A-Z in lower case
  std::unordered_set<std::string> addresses;  // each record's name, a line feed and its address
  std::unordered_set<std::string> macros;     // GoldED+'s macros, A-Z in lower case
};

// Reads the book that stands at the path when it is a regular file (a link is followed): true.
// False, with nothing read, when there is none, or something else stands there (a device or a
// FIFO, which would never end). `goldEd` tells the book's form.
bool ReadHeldBook(const std::string& path, bool goldEd, HeldBook& book);

// The keys a book's record is known by: the name without blanks at its ends and with A-Z in lower
// case, and the name with the address (a FidoNet address in the readers' form, zone:net/node with
// ".point" only when not 0; any other text as it stands).
std::string BookNameKey(std::string_view name);
std::string BookAddressKey(std::string_view name, std::string_view address);

// True when the book holds a record of the name, and of the name with the address.
bool HoldsName(const HeldBook& book, std::string_view name);
bool HoldsAddress(const HeldBook& book, std::string_view name, std::string_view address);

// What must stand between the book and the records added after it, so that the last record of the
// book stays a record of its own: MultiMail's records end at an empty line, GoldED+'s at the line
// end.
std::string BookSeparator(const HeldBook& book, bool goldEd);
