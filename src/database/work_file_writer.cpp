#include "database/work_file_writer.h"

#include <utility>

#include "text/failure_text.h"

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

void WriteOutBuffer(WorkFileWriter& writer) {
  StopIfFailed(WriteAll(writer.target->file, writer.buffer.data(), writer.buffer.size()),
               writer.displayPath);
  writer.target->size += writer.buffer.size();
  writer.buffer.clear();
}

}  // namespace

WorkFile::~WorkFile() {
  RemoveQuietly(path);
}

void DropWorkFile(WorkFile& file) {
  RemoveQuietly(file.path);
  file.path.clear();
  file.file = OpenFile();
  file.size = 0;
}

void SwapWorkFiles(WorkFile& a, WorkFile& b) {
  std::swap(a.path, b.path);
  std::swap(a.file, b.file);
  std::swap(a.size, b.size);
}

void StartWorkFile(WorkFileWriter& writer, WorkFile& file, const std::string& beside,
                   const std::string& displayPath) {
  writer.target = &file;
  writer.displayPath = displayPath;
  if (file.path.empty()) {
    StopIfFailed(CreateFileBeside(beside, file.file, file.path), beside);
  } else {
    StopIfFailed(SeekToStart(file.file), displayPath);
  }
  file.size = 0;
  writer.buffer.clear();
  writer.buffer.reserve(kBufferSize + 1024);
}

void WriteLine(WorkFileWriter& writer, std::string_view line) {
  writer.buffer.append(line);
  writer.buffer += '\r';
  writer.buffer += '\n';
  if (writer.buffer.size() >= kBufferSize) WriteOutBuffer(writer);
}

void WriteLines(WorkFileWriter& writer, std::string_view lines) {
  if (writer.buffer.size() + lines.size() < kBufferSize) {
    writer.buffer.append(lines);
    return;
  }
  WriteOutBuffer(writer);
  StopIfFailed(WriteAll(writer.target->file, lines.data(), lines.size()), writer.displayPath);
  writer.target->size += lines.size();
}

void FinishWorkFile(WorkFileWriter& writer) {
  WriteOutBuffer(writer);
  StopIfFailed(TruncateAt(writer.target->file, writer.target->size), writer.displayPath);
}

void ReplaceWithWorkFile(WorkFile& file, const std::string& databaseFile,
                         const std::string& permissionsFrom, const std::string& displayPath) {
  StopIfFailed(CopyPermissions(file.file, permissionsFrom), displayPath);
  StopIfFailed(FlushToDisk(file.file), displayPath);
  StopIfFailed(RenameOver(file.path, databaseFile), databaseFile);
  file.path.clear();
  file.file = OpenFile();
  FlushDirectoryOf(databaseFile);
}
