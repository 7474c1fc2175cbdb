#include "run/configuration.h"

#include <algorithm>

#include "lookup/code_page.h"
#include "system/console.h"
#include "system/files.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "text/blanks_and_case.h"
#include "text/failure_text.h"
#include "text/starts_with.h"
#include "text/text_number.h"

namespace {

constexpr std::size_t kMostTwits = 100;

// The file and the line, as a message points the user at them: "KESTRAN.CFG:3".
std::string Place(const std::string& fileName, const ConfigLine& line) {
  return fileName + ":" + std::to_string(line.number);
}

// The line as it should have been written: what follows the key between double quotes.
std::string Quoted(const std::string& written, std::size_t keyLength) {
  std::string_view value = std::string_view(written).substr(keyLength);
  if (!value.empty() && value.front() == '"') value.remove_prefix(1);
  if (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return written.substr(0, keyLength) + "\"" + std::string(value) + "\"";
}

// A setting that reads otherwise than it is written: one line on standard error, and the run goes
// on with what was read.
void Warn(const std::string& fileName, const ConfigLine& line, const std::string& text) {
  ReportOnStandardError(Place(fileName, line) + ": warning: " + text);
}

// The value of a key in the text (the line as written or reduced): the text without the key, the
// character after the "=" and the last character. A line too short for that stops the run with
// "Illegal function call", followed by how the value is written; a value whose dropped characters
// are not both double quotes is taken with a warning that shows what was read.
std::string KeyValue(const std::string& text, std::size_t keyLength, const ConfigLine& line,
                     const std::string& fileName) {
  if (text.size() < keyLength + 2) {
    ReportOnStandardError(FailureText(SystemError::kCannotRun) + ": " + text);
    StopWithText(Place(fileName, line) +
                 ": the value stands between double quotes: " + Quoted(line.written, keyLength));
  }
  std::string value = text.substr(keyLength + 1, text.size() - keyLength - 2);
  if (text[keyLength] != '"' || text.back() != '"') {
    Warn(fileName, line, "the value is not between double quotes: read as \"" + value + "\"");
  }
  return value;
}

// MAXZONE: a value without digits reads as 0, no limit, which is seldom what was meant.
std::int64_t ZoneLimit(const std::string& value, const ConfigLine& line,
                       const std::string& fileName) {
  const std::int64_t zone = TextToWhole(value);
  if (zone == 0 && std::none_of(value.begin(), value.end(), IsDigit)) {
    Warn(fileName, line, "MAXZONE \"" + value + "\" has no digits: read as 0, no zone limit");
  }
  return zone;
}

// TWIT: the filter compares with the name as the directory writes it, "LAST, FIRST".
std::string TwitEntry(const std::string& value, const ConfigLine& line,
                      const std::string& fileName) {
  if (value.find(',') == std::string::npos && (value.empty() || value.back() != '*')) {
    Warn(fileName, line,
         "TWIT \"" + value + "\" has no comma, but a name of two or more words reads \"LAST, " +
             "FIRST\"");
  }
  return value;
}

// YOURNAME reads its quotes itself: a value with none gives no name at all.
std::vector<std::string> YourNames(const std::string& value, const ConfigLine& line,
                                   const std::string& fileName) {
  if (!value.empty() && value.find('"') == std::string::npos) {
    Warn(fileName, line, "the value is not between double quotes: read as no name");
  }
  return ParseYourNames(value);
}

// The lines the user's names were read from, for the warnings about them once the whole file (and
// its CODEPAGE, wherever it stands) has been read.
struct NameLines {
  ConfigLine yourNames;
  std::vector<ConfigLine> twits;  // one for each TWIT entry
};

// YOURNAME and TWIT are compared with the bytes of the packets. With an 8-bit CODEPAGE a value
// written in UTF-8, as Linux editors write it, is converted into the code page first (a value that
// is no UTF-8 is taken as the code page's bytes already), and the code page's letters change case;
// without CODEPAGE a value with bytes above 127 is compared as bytes, which a warning says.
void ReadNamesInCodePage(Settings& settings, const NameLines& lines, const std::string& fileName) {
  const bool convert = settings.codePageSet && IsEightBitCodePage(settings.codePage);
  if (convert) settings.scan.upperCase = CodePageUpperCase(settings.codePage);
  const auto read = [&](const char* key, std::string& value, const ConfigLine& line) {
    if (IsAscii(value)) return;
    const std::string named = std::string(key) + " \"" + value + "\"";
    if (!settings.codePageSet) {
      Warn(fileName, line,
           named +
               " holds bytes above 127: compared as bytes; CODEPAGE (\"CP866\", \"CP437\", "
               "...) says how to read them");
      return;
    }
    if (!convert) return;  // UTF-8 packets: the bytes compare as they are
    std::string converted;
    const Utf8Reading reading = ConvertUtf8IntoCodePage(settings.codePage, value, converted);
    if (reading == Utf8Reading::kConverted) value = converted;
    if (reading == Utf8Reading::kNotInCodePage) {
      Warn(fileName, line,
           named + " holds characters that " + settings.codePage + " lacks: compared as bytes");
    }
    value = UpperCaseBy(settings.scan.upperCase, value);
  };
  for (std::string& name : settings.scan.yourNames) read("YOURNAME", name, lines.yourNames);
  for (std::size_t i = 0; i < settings.scan.twitNames.size(); ++i) {
    read("TWIT", settings.scan.twitNames[i], lines.twits[i]);
  }
}

// Why a line matched no key, when a blank before its "=" is the reason: "QWKPATH = ...".
std::string BlankBeforeEquals(const std::string& reduced) {
  std::size_t i = 0;
  while (i < reduced.size() && ((reduced[i] >= 'A' && reduced[i] <= 'Z') || IsDigit(reduced[i]))) {
    ++i;
  }
  const std::size_t word = i;
  while (i < reduced.size() && reduced[i] == ' ') ++i;
  return i > word && i < reduced.size() && reduced[i] == '=' ? "no blank may stand before \"=\""
                                                             : "";
}

[[noreturn]] void UnexpectedLine(const ConfigLine& line, const std::string& fileName,
                                 const std::string& reason = "") {
  ConsoleLine("Error:  unexpected line in config file.");
  ConsoleLine("Line:   " + line.reduced);
  StopWithText(Place(fileName, line) + ": unexpected line: " + line.written +
               (reason.empty() ? "" : " (" + reason + ")"));
}

// Tries the keys in their order; false when none matches.
bool TakeSetting(const ConfigLine& line, const std::string& fileName, Settings& settings,
                 NameLines& nameLines) {
  const std::string& reduced = line.reduced;
  const auto value = [&](const std::string& text, std::size_t keyLength) {
    return KeyValue(text, keyLength, line, fileName);
  };
  // Paths and the command keep the letter case they are written in.
  if (StartsWith(reduced, "QWKPATH=")) {
    settings.qwkPath = value(line.written, 8);
  } else if (StartsWith(reduced, "DATABASE=")) {
    settings.databasePath = value(line.written, 9);
  } else if (StartsWith(reduced, "WORKDIR=")) {
    settings.workDir = value(line.written, 8);
  } else if (StartsWith(reduced, "UNARCHIVE=")) {
    settings.unarchiveCommand = value(line.written, 10);
    settings.unarchiveConfigured = true;
  } else if (StartsWith(reduced, "YOURNAME=")) {
    settings.scan.yourNames = YourNames(reduced.substr(9), line, fileName);
    nameLines.yourNames = line;
  } else if (StartsWith(reduced, "MAXZONE=")) {
    settings.scan.maxZone = ZoneLimit(value(reduced, 8), line, fileName);
  } else if (settings.scan.twitNames.size() < kMostTwits && StartsWith(reduced, "TWIT=")) {
    settings.scan.twitNames.push_back(TwitEntry(value(reduced, 5), line, fileName));
    nameLines.twits.push_back(line);
  } else if (StartsWith(reduced, "NODELIST=")) {
    settings.nodelistPath = value(line.written, 9);
  } else if (StartsWith(reduced, "ADDRESSFROM=")) {
    const std::string source = value(reduced, 12);
    if (source == "LASTBLOCK") {
      settings.scan.addressFrom = AddressSource::kLastBlock;
    } else if (source == "ORIGIN") {
      settings.scan.addressFrom = AddressSource::kOrigin;
    } else if (source == "HEADERS") {
      settings.scan.addressFrom = AddressSource::kHeaders;
    } else {
      UnexpectedLine(line, fileName, "the value is \"LASTBLOCK\", \"ORIGIN\" or \"HEADERS\"");
    }
  } else if (StartsWith(reduced, "CODEPAGE=")) {
    settings.codePage = value(reduced, 9);
    settings.codePageSet = true;
    if (IconvCodePageName(settings.codePage) == nullptr) {
      UnexpectedLine(line, fileName,
                     "the value is \"CP437\", \"CP866\", \"CP850\", \"LATIN-1\" or \"UTF-8\"");
    }
  } else {
    return false;
  }
  return true;
}

constexpr std::size_t kLongestPipedConfiguration = 1024 * 1024;

// Opens the configuration file; when there is none, says where it was looked for and where the
// example lies, after the failure text.
OpenFile OpenConfiguration(const std::string& fileName, const std::string& found) {
  // A directory opens, and would fail only at its first read, without saying why.
  if (KindOfEntry(FollowLinks(found)) == EntryKind::kDirectory) {
    StopWithFailure(FailureText(SystemError::kAccessError),
                    fileName + " (a directory, not a configuration file)");
  }
  OpenFile file;
  const SystemError error = OpenForReading(found, file);
  if (!MeansMissing(error)) StopIfFailed(error, found);
  if (file.fd < 0) {
    ReportOnStandardError(FailureText(error) + ": " + found);
    StopWithText("looked for " + AbsolutePath(fileName) + "; a commented example is " +
                 KESTRAN_EXAMPLE_CONFIG);
  }
  if (IsRegularFile(file)) return file;
  // A pipe (-c <(...)) is read whole first, so far as a configuration can be long: a device such
  // as /dev/zero would be read without end.
  bool tooLong = false;
  SystemError copyError = SystemError::kNone;
  OpenFile copy = CopyIntoMemory(file, kLongestPipedConfiguration, tooLong, copyError);
  if (tooLong) {
    StopWithFailure(
        FailureText(SystemError::kAccessError),
        fileName + " (more than 1 MiB, from a pipe or a device: no configuration file)");
  }
  StopIfFailed(copyError, fileName);
  return copy;
}

}  // namespace

ConfigLine NextConfigLine(LineReader& reader, std::size_t* linesRead) {
  ConfigLine line;
  while (!LinesEnded(reader)) {
    ReadTextLine(reader, line.written);
    line.number = ++*linesRead;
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

void ReadConfiguration(Settings& settings, const std::string& fileName) {
  ConsoleLine("Reading configuration file...");
  const std::string configFile = FindExisting(fileName);
  const OpenFile file = OpenConfiguration(fileName, configFile);
  LineReader reader;
  StartLineReader(reader, file, fileName);

  const std::string packetName = settings.packetName;
  settings = Settings();
  settings.packetName = packetName;
  settings.configFile = configFile;
  std::size_t linesRead = 0;
  NameLines nameLines;
  for (;;) {
    const ConfigLine line = NextConfigLine(reader, &linesRead);
    if (line.reduced.empty()) break;
    if (TakeSetting(line, fileName, settings, nameLines)) continue;
    UnexpectedLine(line, fileName,
                   StartsWith(line.reduced, "TWIT=") ? "at most 100 TWIT lines"
                                                     : BlankBeforeEquals(line.reduced));
  }
  ReadNamesInCodePage(settings, nameLines, fileName);
}
