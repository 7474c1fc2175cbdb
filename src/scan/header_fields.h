// The facts taken from a message header: date-time, the sender's normalised name, whether the
// message was addressed to the user, and the block count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "people/person_record.h"
#include "scan/message_header.h"
#include "text/letter_case.h"

// Fills dateTime, name, msgs (1) and your (1 or 0) of the person from the 128-byte header and
// returns the message's block count (header included). NUL, LF, CR and Ctrl-Z in the From, date and
// time fields are taken as blanks, so that they cannot break a database line. The To field is
// upper-cased by the table to meet the user's names.
std::int64_t TakeHeaderFields(const char* header, PersonRecord& person,
                              const std::vector<std::string>& yourNames,
                              const UpperCaseTable& upperCase = AsciiUpperCase());

// The message's block count (header included), as TakeHeaderFields returns it.
std::int64_t BlockCount(const char* header);

// The name and whether the message is the user's depend only on the To and From fields, which lie
// side by side in the header: the scan keeps them for the fields it last met at each place of a
// small table, so that a sender met again costs one comparison instead of the normalisation.
constexpr std::size_t kNameFieldsAt = kToField.at;
constexpr std::size_t kNameFieldsWidth = kToField.width + kFromField.width;
static_assert(kFromField.at == kToField.at + kToField.width);
struct NameCache {
  struct Entry {
    char fields[kNameFieldsWidth];
    char name[kNameWidth];
    bool your = false;
    bool used = false;
  };
  std::vector<Entry> entries;  // allocated at the first use
};

// TakeHeaderFields with the name and the To test taken from the cache where it holds them. The
// cache must be used with one list of the user's names (and one table) only.
std::int64_t TakeHeaderFields(const char* header, PersonRecord& person,
                              const std::vector<std::string>& yourNames, NameCache& cache,
                              const UpperCaseTable& upperCase = AsciiUpperCase());

// "JOHN Q PUBLIC" becomes "Public, John Q"; a name of blanks only becomes "ERROR: NO NAME".
std::string NormaliseName(std::string_view text);

// True when the trimmed To name, upper-cased by the table, equals one of the user's names.
bool IsAddressedToUser(std::string_view toName, const std::vector<std::string>& yourNames,
                       const UpperCaseTable& upperCase = AsciiUpperCase());
