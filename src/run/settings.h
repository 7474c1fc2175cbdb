// The run's settings, from KESTRAN.CFG and the command line.
#pragma once

#include <string>

#include "scan/scan_settings.h"

struct Settings {
  std::string packetName;
  std::string qwkPath;
  std::string workDir;
  std::string databasePath = "KESTRAN.TXT";
  std::string unarchiveCommand = "PKUNZIP.EXE";
  bool unarchiveConfigured =
      false;  // an UNARCHIVE line was read; otherwise the default is looked for
  ScanSettings scan;
  std::string codePage = "CP437";  // of the names, for the commands that show or export them
  bool codePageSet = false;        // a CODEPAGE line was read
  std::string nodelistPath;        // NODELIST, as written; empty when not set
  std::string configFile;          // the configuration file that was read, as found
  bool countAgain = false;         // every message counts, also one the ledger holds
};
