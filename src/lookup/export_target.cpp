#include "lookup/export_target.h"

#include "text/failure_text.h"

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

}  // namespace

void StartExport(ExportTarget& target, const std::string& outputPath) {
  target.outputPath = outputPath;
  target.buffer.clear();
  if (outputPath.empty()) {
    StopIfFailed(DuplicateStandardOutput(target.standardOutput), "standard output");
    target.buffer.reserve(kBufferSize);
    return;
  }
  target.targetFile = FollowLinks(outputPath);
  StartWorkFile(target.writer, target.work, target.targetFile, outputPath);
}

void ExportWrite(ExportTarget& target, std::string_view text) {
  if (!target.outputPath.empty()) {
    WriteLines(target.writer, text);
    return;
  }
  target.buffer.append(text);
  if (target.buffer.size() >= kBufferSize) {
    StopIfFailed(WriteAll(target.standardOutput, target.buffer.data(), target.buffer.size()),
                 "standard output");
    target.buffer.clear();
  }
}

void FinishExport(ExportTarget& target) {
  if (target.outputPath.empty()) {
    StopIfFailed(WriteAll(target.standardOutput, target.buffer.data(), target.buffer.size()),
                 "standard output");
    target.buffer.clear();
    return;
  }
  FinishWorkFile(target.writer);
  ReplaceWithWorkFile(target.work, target.targetFile, target.targetFile, target.outputPath);
}
