// The run's settings, from KESTRAN.CFG and the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the address search looks: the classic first address of the final block, or the origin line.
enum class AddressSource { kLastBlock, kOrigin };

struct Settings {
  std::string packetName;
  std::string qwkPath;
  std::string workDir;
  std::string databasePath = "KESTRAN.TXT";
  std::string unarchiveCommand = "PKUNZIP.EXE";
  bool unarchiveConfigured =
      false;  // an UNARCHIVE line was read; otherwise the default is looked for
  std::vector<std::string> yourNames{"ALL"};
  std::vector<std::string> twitNames;
  std::int64_t maxZone = 0;  // 0 or less: no limit
  AddressSource addressFrom = AddressSource::kLastBlock;
};
