#include "main/driver.h"

#include "database/person_line.h"
#include "run/configuration.h"
#include "run/packet_run.h"
#include "system/console.h"
#include "system/terminal.h"
#include "text/blanks_and_case.h"

namespace {

void WriteBanner() {
  ConsoleWrite("KESTRAN version ");
  ConsoleWrite(ProgramVersion);
  ConsoleLine(" by Venmoor");
}

void WriteUsage() {
  ConsoleLine("Usage:  KESTRAN <filename>, where filename is the name of the");
  ConsoleLine(".QWK file to be scanned.  You can leave off the .QWK extension.");
  ConsoleLine();
}

}  // namespace

std::string TakePacketName(const std::string& commandTail) {
  std::string_view tail = commandTail;
  while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  return std::string(TrimBlanks(UpperCase(tail)));
}

int RunKestran(const std::vector<std::string>& arguments) {
  std::string commandTail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) commandTail += ' ';  // one blank between words, empty words included
    commandTail += arguments[i];
  }
  if (commandTail == "--version") {
    WriteBanner();
    return 0;
  }
  const bool help = commandTail == "-h" || commandTail == "--help";

  ConsoleLine();
  WriteBanner();
  if (!help) PauseOneSecond();
  Settings settings;
  settings.packetName = help ? std::string() : TakePacketName(commandTail);
  if (settings.packetName.empty()) {
    WriteUsage();
    return 0;
  }
  ReadConfiguration(settings);
  return RunPackets(settings, {settings.packetName});
}
