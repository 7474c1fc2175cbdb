#include "run/headers_unpack.h"

#include "run/work_files.h"
#include "system/commands.h"
#include "system/files.h"
#include "system/terminal.h"
#include "text/failure_text.h"

namespace {

// unzip's exit status when the archive holds no member of the name.
constexpr int kNoSuchMember = 11;

void Warn(const std::string& what) {
  RemoveCaseVariants("", kHeadersFile);
  ReportOnStandardError("warning: " + std::string(kHeadersFile) + " (" + what +
                        "): the addresses come from the message texts");
}

}  // namespace

void UnpackHeadersFile(const std::string& unarchiver, bool defaultUnarchiver,
                       const std::string& packetWord, const std::string& builtPath,
                       const std::string& workDir) {
  // The default's own lines would only repeat what the extraction of MESSAGES.DAT showed, or
  // report the missing member that most packets lack.
  const std::string commandLine = unarchiver + (defaultUnarchiver ? " -qq " : " ") +
                                  ShellWord(packetWord) + " " + ShellWord(kHeadersFile) +
                                  (defaultUnarchiver ? " 2>/dev/null" : "");
  CommandResult result;
  StopIfFailed(RunShellCommand(commandLine, result), "/bin/sh");
  const std::string extracted = FindExisting(kHeadersFile);
  const EntryKind kind = KindOfEntry(extracted);
  const std::string how = unarchiver + " did not extract it from " + builtPath;
  if (defaultUnarchiver && result.exitStatus == kNoSuchMember && kind == EntryKind::kNone) return;
  if (result.exitStatus != 0 && result.exitStatus != 1) {
    Warn(how + ": " + DescribeResult(result));
    return;
  }
  if (kind == EntryKind::kNone) {
    Warn(how);
    return;
  }
  if (kind != EntryKind::kRegular) {
    Warn(unarchiver + " made no regular file of it from " + builtPath);
    return;
  }
  if (result.exitStatus == 1) {
    ReportOnStandardError("warning: " + DescribeResult(result) + " of: " + commandLine);
  }
  const std::string workFile = workDir + kHeadersFile;
  if (MoveIntoPlace(extracted, workFile) != SystemError::kNone) {
    RemoveQuietly(workFile);
    Warn(workFile + " could not be made");
  }
}
