// Files: opening, reading and writing them, and replacing, linking, moving and deleting them.
// Failures stop the run with the standard failure texts.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// An open file descriptor, closed when it goes out of scope.
struct OpenFile {
  int fd = -1;
  OpenFile() = default;
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  OpenFile(OpenFile&& other) noexcept : fd(other.fd) { other.fd = -1; }
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();
};

// The path of an existing file: the path itself when it exists, otherwise the first (in byte order)
// path that differs from it only in the letter case of A-Z, one component at a time; the path
// unchanged when there is neither.
std::string FindExisting(const std::string& path);

// Opens an existing file for reading; stops the run when it cannot.
OpenFile OpenForReading(const std::string& path);
// Tries to open a file for reading; on failure returns a closed file and sets error to errno.
OpenFile TryOpenForReading(const std::string& path, int& error);
// Opens a file for reading, creating it empty when there is none.
OpenFile OpenOrCreateForReading(const std::string& path);
bool IsRegularFile(const OpenFile& file);
std::size_t FileSize(const OpenFile& file);

// A window of a file mapped into memory for reading, unmapped when it goes out of scope.
struct MappedWindow {
  const char* data = nullptr;
  std::size_t length = 0;
  MappedWindow() = default;
  MappedWindow(const MappedWindow&) = delete;
  MappedWindow& operator=(const MappedWindow&) = delete;
  ~MappedWindow();
};
// Maps length bytes from the offset (a multiple of the page size); false when the file cannot be
// mapped, and the caller reads it instead.
bool MapWindow(const OpenFile& file, std::uint64_t offset, std::size_t length,
               MappedWindow& window);

// Reads up to size bytes at the offset (or at the current position when offset is negative);
// 0 at the end of the file.
std::size_t ReadSome(const OpenFile& file, char* data, std::size_t size, off_t offset,
                     const std::string& path);
void WriteAll(const OpenFile& file, const char* data, std::size_t size, const std::string& path);
void FlushToDisk(const OpenFile& file, const std::string& path);

// A new empty file beside the given path (in its directory), with a name of its own; `created`
// receives its path.
OpenFile CreateFileBeside(const std::string& path, std::string& created);
// The file a symbolic link finally points to; the path itself when it is no link.
std::string FollowLinks(const std::string& path);
// Gives the new file the permission bits of the existing one, or the usual ones (0666 less the
// umask) when there is none.
void CopyPermissions(const OpenFile& file, const std::string& fromPath, const std::string& path);
void RenameOver(const std::string& from, const std::string& to);
// Flushes the directory that holds the path, so that a rename in it is on disk too.
void FlushDirectoryOf(const std::string& path);
// Makes `to` a second name of `from` (replacing `to`), or a copy where no link can be made.
void LinkOrCopy(const std::string& from, const std::string& to);
// True when both paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);
// True when both paths are the same name in the same directory: not merely two names of one file,
// as the old copy left by a stopped save and the database are.
bool SameEntry(const std::string& a, const std::string& b);
// Removes a file if it is there, silently: for tidying up after a stop.
void RemoveQuietly(const std::string& path) noexcept;

// Deletes a file: "File not found" when it is not there, "Path/File access error" when it may not
// be.
void DeleteFile(const std::string& path);

// Moves a file, replacing the destination; across file systems by copying. A move that fails is
// reported on standard error and the run goes on.
void MoveFile(const std::string& from, const std::string& to);
