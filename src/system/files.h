// Files: opening, reading and writing them, and replacing, linking, moving and deleting them.
// A call that may fail returns what it found (kNone on success), and the caller decides whether
// the failure stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "system/stop.h"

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

// Opens an existing file for reading; a closed file when it cannot.
[[nodiscard]] SystemError OpenForReading(const std::string& path, OpenFile& file);
// True for the failures of an open that mean there is no such file: a missing file, a missing
// directory on its path or a name that cannot exist.
bool MeansMissing(SystemError error);
// A second descriptor of standard output, for writing to it with every failure seen.
[[nodiscard]] SystemError DuplicateStandardOutput(OpenFile& file);
// Opens for writing, as it stands (nothing made, nothing cut), the device, FIFO or socket that the
// path names, links followed: what cannot be replaced by another file. A closed file and kNone when
// the path names no such thing (nothing, a regular file, a directory), otherwise a closed file and
// what failed when it cannot be opened.
OpenFile OpenSpecialForWriting(const std::string& path, SystemError& error);
// Why a file is not the run's own regular file.
enum class NotOwnFile : std::uint8_t {
  kNone,
  kSymbolicLink,
  kMissing,
  kOpenFailed,  // `error` says how
  kNotRegular,
  kOtherUser,
};
struct OwnFileCheck {
  NotOwnFile problem = NotOwnFile::kNone;
  SystemError error = SystemError::kNone;
};
// Opens a file for reading only when it is a regular file of the user running the program, found
// without following a symbolic link; otherwise returns a closed file, with what it is in `check`.
OpenFile OpenOwnFile(const std::string& path, OwnFileCheck& check);
bool IsRegularFile(const OpenFile& file);
// Reads what a file that is no regular file (a pipe, a device) gives, waiting for it, up to `most`
// bytes, into a new file in memory that reads as a regular file, opened at its start. A closed file
// when the file gives more (`tooLong`) or a read fails (`error`).
OpenFile CopyIntoMemory(const OpenFile& from, std::size_t most, bool& tooLong, SystemError& error);
std::size_t FileSize(const OpenFile& file);

// Reads up to size bytes at the offset (or at the current position when offset is negative) into
// `got`: 0 at the end of the file.
[[nodiscard]] SystemError ReadSome(const OpenFile& file, char* data, std::size_t size,
                                   std::int64_t offset, std::size_t& got);
// Reads size bytes at the offset, in as many reads as it takes, into `got`: fewer only where the
// file ends.
[[nodiscard]] SystemError ReadFull(const OpenFile& file, char* data, std::size_t size,
                                   std::uint64_t offset, std::size_t& got);
// ReadFull by that many threads at once, each a piece of the range: a large read into memory not
// touched before costs mostly its page faults, which the threads take side by side. `got` counts
// the bytes from the start to the first piece that ended short.
[[nodiscard]] SystemError ReadFullInParts(const OpenFile& file, char* data, std::size_t size,
                                          std::uint64_t offset, std::size_t parts,
                                          std::size_t& got);
[[nodiscard]] SystemError WriteAll(const OpenFile& file, const char* data, std::size_t size);
// Writes size bytes at the offset, leaving the file's position as it is: threads may each write a
// part of one file at once.
[[nodiscard]] SystemError WriteAllAt(const OpenFile& file, const char* data, std::size_t size,
                                     std::uint64_t offset);
[[nodiscard]] SystemError FlushToDisk(const OpenFile& file);
// Starts writing that part of the file to disk without waiting for it, so that a later
// FlushToDisk has less left to wait for. Only a hint: a part not started is written by the flush.
[[nodiscard]] SystemError StartWriteToDisk(const OpenFile& file, std::uint64_t offset,
                                           std::uint64_t length);

// A new empty file beside the given path (in its directory), named "." + its name + ".new-" and six
// characters, opened for reading and writing; `created` receives its path.
[[nodiscard]] SystemError CreateFileBeside(const std::string& path, OpenFile& file,
                                           std::string& created);
// Removes what a killed run left beside the path: this user's files named as CreateFileBeside
// names them.
void RemoveLeftovers(const std::string& path);
// Sets the file's position to its start, for reading back what was written.
[[nodiscard]] SystemError SeekToStart(const OpenFile& file);
// Cuts the file to the size.
[[nodiscard]] SystemError TruncateAt(const OpenFile& file, std::uint64_t size);
// A path as its directory ("" for none, otherwise ending in "/") and its last name.
struct PathParts {
  std::string directory;
  std::string name;
};
PathParts SplitPath(const std::string& path);
// The file a symbolic link finally points to; the path itself when it is no link.
std::string FollowLinks(const std::string& path);
// The path, then each path its symbolic links lead to in turn, the last being what FollowLinks
// gives.
std::vector<std::string> LinkChain(const std::string& path);
// The path with the current directory in front when it is relative; unchanged when it is absolute
// or the current directory cannot be found.
std::string AbsolutePath(const std::string& path);
// Gives the new file the permission bits of the existing one, or the usual ones (0666 less the
// umask) when there is none.
[[nodiscard]] SystemError CopyPermissions(const OpenFile& file, const std::string& fromPath);
// What failed is about `to`.
[[nodiscard]] SystemError RenameOver(const std::string& from, const std::string& to);
// Renames without replacing anything: false when `to` is taken or the rename fails.
bool TryRenameTo(const std::string& from, const std::string& to);
// Flushes the directory that holds the path, so that a rename in it is on disk too.
void FlushDirectoryOf(const std::string& path);
// Makes `to` a second name of `from`, or a copy where no link can be made. Either is made under a
// new name and renamed over `to`, so a file or link that had the name is replaced, never written
// through. What failed is about `to`.
[[nodiscard]] SystemError LinkOrCopy(const std::string& from, const std::string& to);
// True when both paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);
// True when both paths are the same name in the same directory: not merely two names of one file,
// as the old copy left by a stopped save and the database are.
bool SameEntry(const std::string& a, const std::string& b);
// Removes the file, silently, when it is a regular file of this user's, found without following a
// link: in a shared directory another user's file, or a link or a FIFO put there, is not ours.
void RemoveOwnFile(const std::string& path) noexcept;
// Removes a file if it is there, silently: for tidying up after a stop.
void RemoveQuietly(const std::string& path) noexcept;

// Deletes a file: kFileNotFound or kPathNotFound when it is not there, kAccessError when it may
// not be deleted.
[[nodiscard]] SystemError DeleteFile(const std::string& path);

// Moves a regular file, replacing the destination: by rename, or across file systems by a copy
// into a new file renamed over the destination, so nothing at the destination is written through.
// Returns kNone, or what failed.
[[nodiscard]] SystemError MoveIntoPlace(const std::string& from, const std::string& to);

enum class EntryKind { kNone, kRegular, kLink, kDirectory, kOther };
// What the directory entry is, without following a link.
EntryKind KindOfEntry(const std::string& path);
// Removes every entry of the directory ("" or ending in "/") whose name differs from the name at
// most in letter case, except the entry named `kept`; directories and what may not be removed stay.
void RemoveCaseVariants(const std::string& directory, const std::string& name,
                        const std::string& kept = "");
// Makes the directory with the usual permission bits (0777 less the umask): `made` false when
// something has the name already, which is no failure.
[[nodiscard]] SystemError MakeDirectory(const std::string& path, bool& made);
// What an open file is, as KindOfEntry says it of a name.
EntryKind KindOfOpenFile(const OpenFile& file);
// The names in the directory ("" or ending in "/"), in the order it gives them; none when it
// cannot be read.
std::vector<std::string> DirectoryNames(const std::string& directory);
