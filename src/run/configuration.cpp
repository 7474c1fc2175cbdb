#include "run/configuration.h"

#include "system/console.h"
#include "system/files.h"
#include "system/stop.h"
#include "text/blanks_and_case.h"
#include "text/starts_with.h"
#include "text/text_number.h"

namespace {

constexpr std::size_t kMostTwits = 100;

// The value of a key: the line without the key, the character after the "=" and the last character.
std::string KeyValue(const std::string& line, std::size_t keyLength) {
  if (line.size() < keyLength + 2) StopWithFailure("Illegal function call", line);
  return line.substr(keyLength + 1, line.size() - keyLength - 2);
}

[[noreturn]] void UnexpectedLine(const std::string& reduced) {
  ConsoleLine("Error:  unexpected line in config file.");
  ConsoleLine("Line:   " + reduced);
  throw Stop{};
}

// Tries the keys in their order; false when none matches.
bool TakeSetting(const ConfigLine& line, Settings& settings) {
  const std::string& reduced = line.reduced;
  // Paths and the command keep the letter case they are written in.
  if (StartsWith(reduced, "QWKPATH=")) {
    settings.qwkPath = KeyValue(line.written, 8);
  } else if (StartsWith(reduced, "DATABASE=")) {
    settings.databasePath = KeyValue(line.written, 9);
  } else if (StartsWith(reduced, "WORKDIR=")) {
    settings.workDir = KeyValue(line.written, 8);
  } else if (StartsWith(reduced, "UNARCHIVE=")) {
    settings.unarchiveCommand = KeyValue(line.written, 10);
    settings.unarchiveConfigured = true;
  } else if (StartsWith(reduced, "YOURNAME=")) {
    settings.scan.yourNames = ParseYourNames(reduced.substr(9));
  } else if (StartsWith(reduced, "MAXZONE=")) {
    settings.scan.maxZone = TextToWhole(KeyValue(reduced, 8));
  } else if (settings.scan.twitNames.size() < kMostTwits && StartsWith(reduced, "TWIT=")) {
    settings.scan.twitNames.push_back(KeyValue(reduced, 5));
  } else if (StartsWith(reduced, "ADDRESSFROM=")) {
    const std::string source = KeyValue(reduced, 12);
    if (source == "LASTBLOCK") {
      settings.scan.addressFrom = AddressSource::kLastBlock;
    } else if (source == "ORIGIN") {
      settings.scan.addressFrom = AddressSource::kOrigin;
    } else {
      UnexpectedLine(reduced);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

ConfigLine NextConfigLine(LineReader& reader) {
  ConfigLine line;
  while (!LinesEnded(reader)) {
    ReadTextLine(reader, line.written);
    line.written = std::string(TrimBlanks(line.written));
    line.reduced = UpperCase(line.written);
    if (!line.reduced.empty() && line.reduced.front() >= 'A' && line.reduced.front() <= 'Z') {
      return line;
    }
  }
  return {};
}

std::vector<std::string> ParseYourNames(const std::string& text) {
  std::vector<std::string> names;
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n) {
    const std::size_t open = text.find('"', p);
    if (open == std::string::npos || open + 1 >= n) break;  // a last quote begins no name
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) {
      names.push_back(text.substr(open + 1));
      break;
    }
    names.push_back(text.substr(open + 1, close - open - 1));
    p = close + 1;
  }
  return names;
}

void ReadConfiguration(Settings& settings) {
  ConsoleLine("Reading configuration file...");
  const std::string configFile = FindExisting("KESTRAN.CFG");
  const OpenFile file = OpenForReading(configFile);
  LineReader reader;
  StartLineReader(reader, file, "KESTRAN.CFG");

  const std::string packetName = settings.packetName;
  settings = Settings();
  settings.packetName = packetName;
  settings.configFile = configFile;
  for (;;) {
    const ConfigLine line = NextConfigLine(reader);
    if (line.reduced.empty()) break;
    if (!TakeSetting(line, settings)) UnexpectedLine(line.reduced);
  }
}
