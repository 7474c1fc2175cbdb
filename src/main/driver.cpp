#include "main/driver.h"

#include "run/configuration.h"
#include "run/database_commands.h"
#include "run/nodelist_check.h"
#include "run/packet_run.h"
#include "system/console.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "text/blanks_and_case.h"
#include "text/program_version.h"

namespace {

constexpr int kUsageErrorStatus = 2;

// What the command line asks for.
struct CommandLine {
  bool help = false;
  bool version = false;
  bool countAgain = false;
  bool check = false;  // --check: the directory against the nodelist, no packet
  std::string configFile = "KESTRAN.CFG";
  std::vector<std::string> packetNames;
  DatabaseCommand databaseCommand;
};

// A wrong command line: two lines on standard error, nothing on standard output.
[[noreturn]] void StopForUsage(const std::string& problem) {
  StopWithText(problem + "\nTry 'kestran --help'.", kUsageErrorStatus);
}

// Every argument that begins with "-" before "--" is an option, wherever it stands, so a mistyped
// option is never taken for a packet; --help and --version act as soon as they are met.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.empty() || argument.front() != '-') {
      std::string name = TakePacketName(argument);
      if (!name.empty()) line.packetNames.push_back(std::move(name));
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      line.help = true;
      return line;
    } else if (argument == "--version") {
      line.version = true;
      return line;
    } else if (argument == "--count-again") {
      line.countAgain = true;
    } else if (argument == "--check") {
      line.check = true;
    } else if (argument == "-c" || argument == "--config") {
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
        StopForUsage("missing FILE after " + argument);
      }
      line.configFile = arguments[++i];
    } else if (std::string problem;
               TakeDatabaseOption(arguments, i, line.databaseCommand, problem)) {
      if (!problem.empty()) StopForUsage(problem);
    } else {
      StopForUsage("unknown option: " + argument);
    }
  }
  if (line.check && !line.packetNames.empty()) {
    StopForUsage("--check reads no packet: " + line.packetNames.front());
  }
  const std::string problem =
      DatabaseCommandProblem(line.databaseCommand, !line.packetNames.empty());
  if (!problem.empty()) StopForUsage(problem);
  if (line.check && line.databaseCommand.kind != DatabaseCommand::Kind::kNone) {
    StopForUsage("--check and --find, --top or --export together");
  }
  return line;
}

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

void WriteHelp() {
  ConsoleLine("kestran [-c FILE] [--count-again] [--] PACKET...");
  ConsoleLine("kestran [-c FILE] --check");
  ConsoleLine("kestran [-c FILE] --find TEXT | --top [N] | --export FORMAT [--output FILE]");
  ConsoleLine("  -c, --config FILE  read the settings from FILE instead of ./KESTRAN.CFG");
  ConsoleLine("      --count-again  count every message, also those counted before");
  ConsoleLine("  -h, --help         show this text");
  ConsoleLine("      --version      show the version line");
  ConsoleLine("      --check        look up every entry of the database in the NODELIST");
  ConsoleLine("  --                 end the options: every argument after it is a packet");
  ConsoleLine("      --find TEXT    the people whose name or address holds TEXT, in any case");
  ConsoleLine("      --top [N]      the N people with the most messages (20)");
  ConsoleLine("      --export FORMAT  the directory as csv, json, jsonl, multimail, golded or");
  ConsoleLine("                     fidouser, on standard output or with --output FILE into FILE");
  ConsoleLine("Each PACKET is read in turn and its senders are merged into the database.");
  ConsoleLine("A commented example of KESTRAN.CFG is installed as");
  ConsoleLine("  " + std::string(KESTRAN_EXAMPLE_CONFIG));
  ConsoleLine("Every setting, file and message: man kestran");
  ConsoleLine("Exit status: 0 every packet was read, 1 an error stopped a packet or the run,");
  ConsoleLine("2 a wrong command line; --find: 0 someone was found, 1 nobody.");
}

}  // namespace

std::string TakePacketName(const std::string& commandTail) {
  std::string_view tail = commandTail;
  while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  // The length 2 is given because a NUL would otherwise end the search set after CR. With neither
  // character found, the whole tail stays: " demo.qwk\rX" and "demo.qwk" both give DEMO.QWK.
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  return std::string(TrimBlanks(UpperCase(tail)));
}

int RunKestran(const std::vector<std::string>& arguments) {
  const CommandLine line = ParseCommandLine(arguments);
  if (line.version) {
    WriteBanner();
    return 0;
  }
  if (line.databaseCommand.kind != DatabaseCommand::Kind::kNone && !line.help) {
    return RunDatabaseCommand(line.databaseCommand, line.configFile);
  }
  ConsoleLine();
  WriteBanner();
  if (line.help) {
    WriteUsage();
    WriteHelp();
    return 0;
  }
  if (line.check) {
    Settings settings;
    ReadConfiguration(settings, line.configFile);
    return CheckAgainstNodelist(settings);
  }
  PauseOneSecond();
  if (line.packetNames.empty()) {
    WriteUsage();
    return 0;
  }
  Settings settings;
  ReadConfiguration(settings, line.configFile);
  settings.countAgain = line.countAgain;
  return RunPackets(settings, line.packetNames);
}
