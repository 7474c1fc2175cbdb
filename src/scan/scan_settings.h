// The settings the scan reads: whose mail counts as the user's, whom to skip, the highest zone and
// where the address is taken from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/letter_case.h"

// Where the address search looks: the first address of the final block (the last-block rule), the
// origin line, or the packet's HEADERS.DAT with the origin line after it.
enum class AddressSource { kLastBlock, kOrigin, kHeaders };

struct ScanSettings {
  std::vector<std::string> yourNames{"ALL"};
  std::vector<std::string> twitNames;
  std::int64_t maxZone = 0;  // 0 or less: no limit
  AddressSource addressFrom = AddressSource::kLastBlock;
  // How the To field and the sender's name are upper-cased to meet YOURNAME and TWIT.
  UpperCaseTable upperCase = AsciiUpperCase();
};
