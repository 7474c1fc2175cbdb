// ReadConfiguration on arbitrary KESTRAN.CFG bytes: the text line rule, the keys, the quoted
// values, YOURNAME's list, MAXZONE's number, the TWIT limit and the unexpected-line stop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "run/configuration.h"
#include "run/settings.h"
#include "system/console.h"
#include "system/stop.h"

namespace {
std::string console;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchDirectory("config-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteScratchFile("KESTRAN.CFG", std::string_view(reinterpret_cast<const char*>(data), size));
  Settings settings;
  settings.packetName = "TEST.QWK";
  console.clear();
  ConsoleCaptureInto(&console);
  try {
    ReadConfiguration(settings);
    // What a finished read promises the rest of the run.
    if (settings.packetName != "TEST.QWK") FuzzCheckFailed("the packet name changed");
    if (settings.scan.twitNames.size() > 100) FuzzCheckFailed("more than 100 twits");
  } catch (const Stop&) {
  }
  ConsoleCaptureInto(nullptr);
  return 0;
}
