#include "database/database_writer.h"

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

void WriteOutBuffer(DatabaseWriter& writer) {
  WriteAll(writer.file, writer.buffer.data(), writer.buffer.size(), writer.displayPath);
  writer.buffer.clear();
}

}  // namespace

DatabaseWriter::~DatabaseWriter() {
  RemoveQuietly(temporaryPath);
}

void StartDatabase(DatabaseWriter& writer, const std::string& targetPath,
                   const std::string& displayPath, const std::string& permissionsFrom) {
  writer.targetPath = targetPath;
  writer.displayPath = displayPath;
  writer.permissionsFrom = permissionsFrom;
  writer.file = CreateFileBeside(targetPath, writer.temporaryPath);
  writer.buffer.reserve(kBufferSize + 1024);
}

void WriteLine(DatabaseWriter& writer, std::string_view line) {
  writer.buffer.append(line);
  writer.buffer.append("\r\n");
  if (writer.buffer.size() >= kBufferSize) WriteOutBuffer(writer);
}

void FinishDatabase(DatabaseWriter& writer) {
  WriteOutBuffer(writer);
  CopyPermissions(writer.file, writer.permissionsFrom, writer.displayPath);
  FlushToDisk(writer.file, writer.displayPath);
  writer.file = OpenFile();
  RenameOver(writer.temporaryPath, writer.targetPath);
  writer.temporaryPath.clear();
  FlushDirectoryOf(writer.targetPath);
}
