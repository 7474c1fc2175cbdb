// The settings the scan reads: whose mail counts as the user's, whom to skip, the highest zone and
// where the address is taken from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the address search looks: the classic first address of the final block, or the origin line.
enum class AddressSource { kLastBlock, kOrigin };

struct ScanSettings {
  std::vector<std::string> yourNames{"ALL"};
  std::vector<std::string> twitNames;
  std::int64_t maxZone = 0;  // 0 or less: no limit
  AddressSource addressFrom = AddressSource::kLastBlock;
};
