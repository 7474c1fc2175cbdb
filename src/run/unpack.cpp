#include "run/unpack.h"

#include "run/commands.h"
#include "run/files.h"

namespace {

void EndWithSlash(std::string& path) {
  if (!path.empty() && path.back() != '/') path += '/';
}

// Without an UNARCHIVE line: PKUNZIP.EXE where there is one, otherwise Info-ZIP's unzip, told to
// overwrite without asking and to match the member name in any letter case.
std::string Unarchiver(const Settings& settings) {
  if (settings.unarchiveConfigured || ProgramOnPath(settings.unarchiveCommand)) {
    return settings.unarchiveCommand;
  }
  return "unzip -o -C";
}

}  // namespace

std::string ShellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

void UnpackPacket(Settings& settings) {
  std::string path = settings.qwkPath;
  EndWithSlash(path);
  if (settings.packetName.find('.') == std::string::npos) settings.packetName += ".QWK";
  const std::string unarchiver = Unarchiver(settings);
  CheckCommandLength(unarchiver + " " + path + settings.packetName + " MESSAGES.DAT");
  EndWithSlash(settings.workDir);

  // The packet's path and the member name are data, never shell text; a path that begins with "-"
  // gets "./" in front, so that the unarchiver cannot take it for an option.
  std::string packetPath = FindExisting(path + settings.packetName);
  if (!packetPath.empty() && packetPath.front() == '-') packetPath = "./" + packetPath;
  RunShellCommand(unarchiver + " " + ShellWord(packetPath) + " " + ShellWord("MESSAGES.DAT"));

  const std::string target = settings.workDir + "MESSAGES.DAT";
  CheckCommandLength("MOVE MESSAGES.DAT " + target);
  MoveFile(FindExisting("MESSAGES.DAT"), target);
}

void CleanUp(const Run& run) {
  const std::string& workDir = run.settings.workDir;
  DeleteFile(FindExisting(workDir + "MESSAGES.DAT"));
  if (run.oldDatabaseMoved) DeleteFile(FindExisting(workDir + "KESTRAN.TMP"));
}
