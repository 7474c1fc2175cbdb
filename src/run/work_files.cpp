#include "run/work_files.h"

std::vector<std::string> ExtractedFileNames(const Settings& settings) {
  std::vector<std::string> names{kMessageFile};
  if (settings.scan.addressFrom == AddressSource::kHeaders) names.emplace_back(kHeadersFile);
  return names;
}
