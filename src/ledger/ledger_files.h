// The ledger's calls of the file system: a failure the system reports stops the packet with the
// standard failure text and the path, as every part of the ledger's commit must be whole or none.
#pragma once

#include <cstdint>
#include <string>

#include "system/files.h"
#include "text/failure_text.h"

// Opens a file for reading; a closed file when it cannot be opened, for the callers that look at
// what stands at the name instead.
inline OpenFile OpenIfOpens(const std::string& path) {
  OpenFile file;
  static_cast<void>(OpenForReading(path, file));
  return file;
}

inline std::size_t ReadFullOrStop(const OpenFile& file, char* data, std::size_t size,
                                  std::uint64_t offset, const std::string& path) {
  std::size_t got = 0;
  StopIfFailed(ReadFull(file, data, size, offset, got), path);
  return got;
}

inline std::size_t ReadSomeOrStop(const OpenFile& file, char* data, std::size_t size,
                                  std::int64_t offset, const std::string& path) {
  std::size_t got = 0;
  StopIfFailed(ReadSome(file, data, size, offset, got), path);
  return got;
}

inline void WriteAllOrStop(const OpenFile& file, const char* data, std::size_t size,
                           const std::string& path) {
  StopIfFailed(WriteAll(file, data, size), path);
}

inline void WriteAllAtOrStop(const OpenFile& file, const char* data, std::size_t size,
                             std::uint64_t offset, const std::string& path) {
  StopIfFailed(WriteAllAt(file, data, size, offset), path);
}

inline void FlushToDiskOrStop(const OpenFile& file, const std::string& path) {
  StopIfFailed(FlushToDisk(file), path);
}

inline void SeekToStartOrStop(const OpenFile& file, const std::string& path) {
  StopIfFailed(SeekToStart(file), path);
}

inline void CopyPermissionsOrStop(const OpenFile& file, const std::string& fromPath,
                                  const std::string& path) {
  StopIfFailed(CopyPermissions(file, fromPath), path);
}

inline void RenameOverOrStop(const std::string& from, const std::string& to) {
  StopIfFailed(RenameOver(from, to), to);
}

inline void DeleteFileOrStop(const std::string& path) {
  StopIfFailed(DeleteFile(path), path);
}

// True when the directory was made, false when something has the name already.
inline bool MakeDirectoryOrStop(const std::string& path) {
  bool made = false;
  StopIfFailed(MakeDirectory(path, made), path);
  return made;
}

inline OpenFile CreateFileBesideOrStop(const std::string& path, std::string& created) {
  OpenFile file;
  StopIfFailed(CreateFileBeside(path, file, created), path);
  return file;
}
