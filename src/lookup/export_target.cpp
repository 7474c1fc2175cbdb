#include "lookup/export_target.h"

#include "system/stop.h"
#include "text/failure_text.h"

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

// True when the export is written straight into an open file, through the buffer.
bool Streamed(const ExportTarget& target) {
  return target.standardOutput.fd >= 0;
}

std::string StreamName(const ExportTarget& target) {
  return target.outputPath.empty() ? "standard output" : target.outputPath;
}

}  // namespace

void StartExport(ExportTarget& target, const std::string& outputPath) {
  target.outputPath = outputPath;
  target.buffer.clear();
  if (outputPath.empty()) {
    StopIfFailed(DuplicateStandardOutput(target.standardOutput), "standard output");
    target.buffer.reserve(kBufferSize);
    return;
  }
  SystemError error = SystemError::kNone;
  target.standardOutput = OpenSpecialForWriting(outputPath, error);
  if (error != SystemError::kNone) StopForSystemError(error, outputPath);
  if (Streamed(target)) {
    target.buffer.reserve(kBufferSize);
    return;
  }
  target.targetFile = FollowLinks(outputPath);
  // Found out only by the rename at the end, a directory would stop with no reason given.
  if (KindOfEntry(target.targetFile) == EntryKind::kDirectory) {
    StopWithText(ReasonLine(StopReason::kOutputIsADirectory, outputPath));
  }
  StartWorkFile(target.writer, target.work, target.targetFile, outputPath);
}

void ExportWrite(ExportTarget& target, std::string_view text) {
  if (!Streamed(target)) {
    WriteLines(target.writer, text);
    return;
  }
  target.buffer.append(text);
  if (target.buffer.size() >= kBufferSize) {
    StopIfFailed(WriteAll(target.standardOutput, target.buffer.data(), target.buffer.size()),
                 StreamName(target));
    target.buffer.clear();
  }
}

void FinishExport(ExportTarget& target) {
  if (Streamed(target)) {
    StopIfFailed(WriteAll(target.standardOutput, target.buffer.data(), target.buffer.size()),
                 StreamName(target));
    target.buffer.clear();
    return;
  }
  FinishWorkFile(target.writer);
  ReplaceWithWorkFile(target.work, target.targetFile, target.targetFile, target.outputPath);
}
