// Files: opening, reading and writing them, and replacing, linking, moving and deleting them.
// Failures stop the run with the standard failure texts.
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

// Opens an existing file for reading; stops the run when it cannot.
OpenFile OpenForReading(const std::string& path);
// A second descriptor of standard output, for writing to it with every failure seen.
OpenFile DuplicateStandardOutput();
// Tries to open a file for reading; on failure returns a closed file and sets error to errno.
OpenFile TryOpenForReading(const std::string& path, int& error);
// Opens a file for reading when there is one: a closed file when there is none (a missing file, a
// missing directory on its path or a name that cannot exist), with `missing` set to which of them
// when it is given; any other failure stops the run.
OpenFile OpenIfExists(const std::string& path, SystemError* missing = nullptr);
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
std::size_t FileSize(const OpenFile& file);

// Reads up to size bytes at the offset (or at the current position when offset is negative);
// 0 at the end of the file.
std::size_t ReadSome(const OpenFile& file, char* data, std::size_t size, std::int64_t offset,
                     const std::string& path);
// Reads size bytes at the offset, in as many reads as it takes; fewer only where the file ends.
std::size_t ReadFull(const OpenFile& file, char* data, std::size_t size, std::uint64_t offset,
                     const std::string& path);
void WriteAll(const OpenFile& file, const char* data, std::size_t size, const std::string& path);
void FlushToDisk(const OpenFile& file, const std::string& path);

// A new empty file beside the given path (in its directory), named "." + its name + ".new-" and six
// characters, opened for reading and writing; `created` receives its path.
OpenFile CreateFileBeside(const std::string& path, std::string& created);
// Removes what a killed run left beside the path: this user's files named as CreateFileBeside
// names them.
void RemoveLeftovers(const std::string& path);
// Sets the file's position to its start, for reading back what was written.
void SeekToStart(const OpenFile& file, const std::string& path);
// Cuts the file to the size.
void TruncateAt(const OpenFile& file, std::uint64_t size, const std::string& path);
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
void CopyPermissions(const OpenFile& file, const std::string& fromPath, const std::string& path);
void RenameOver(const std::string& from, const std::string& to);
// Renames without replacing anything: false when `to` is taken or the rename fails.
bool TryRenameTo(const std::string& from, const std::string& to);
// Flushes the directory that holds the path, so that a rename in it is on disk too.
void FlushDirectoryOf(const std::string& path);
// Makes `to` a second name of `from`, or a copy where no link can be made. Either is made under a
// new name and renamed over `to`, so a file or link that had the name is replaced, never written
// through.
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

// Moves a regular file, replacing the destination: by rename, or across file systems by a copy
// into a new file renamed over the destination, so nothing at the destination is written through.
// Returns kNone, or what failed.
SystemError MoveIntoPlace(const std::string& from, const std::string& to);

enum class EntryKind { kNone, kRegular, kLink, kDirectory, kOther };
// What the directory entry is, without following a link.
EntryKind KindOfEntry(const std::string& path);
// Removes every entry of the directory ("" or ending in "/") whose name differs from the name at
// most in letter case, except the entry named `kept`; directories and what may not be removed stay.
void RemoveCaseVariants(const std::string& directory, const std::string& name,
                        const std::string& kept = "");
// Makes the directory with the usual permission bits (0777 less the umask); false when something
// has the name already. Any other failure stops the run.
bool MakeDirectory(const std::string& path);
// What an open file is, as KindOfEntry says it of a name.
EntryKind KindOfOpenFile(const OpenFile& file);
// The names in the directory ("" or ending in "/"), in the order it gives them; none when it
// cannot be read.
std::vector<std::string> DirectoryNames(const std::string& directory);
