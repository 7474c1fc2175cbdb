#include "system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

#include "system/stop.h"
#include "system/terminal.h"
#include "system/worker_thread.h"

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed first, and the source is set to -1 below, so that each
    // descriptor has one owner and is closed once.
    if (fd >= 0) close(fd);
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (fd >= 0) close(fd);
}

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
  // existing.
  return lstat(path.c_str(), &info) == 0;
}

// Only a-z are folded; all other bytes, such as those of accented letters, must be equal as they
// are.
bool SameLetters(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  // Both texts must end together: "AB" and "abc" agree for two letters but are not the same.
  return i == a.size() && b[i] == '\0';
}

// The directory ("" for the current one) as a name to open.
const char* DirectoryName(const std::string& directory) {
  return directory.empty() ? "." : directory.c_str();
}

// The names in the directory that `wanted` accepts, in the order the directory gives them.
template <typename Wanted>
std::vector<std::string> NamesIn(const std::string& directory, Wanted wanted) {
  std::vector<std::string> names;
  DIR* dir = opendir(DirectoryName(directory));
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    if (wanted(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

// The names of the directory that differ from the name only in letter case.
std::vector<std::string> CaseVariants(const std::string& directory, const std::string& name) {
  // The name in its exact spelling is accepted too, if the directory has it.
  return NamesIn(directory, [&name](const char* entry) { return SameLetters(name, entry); });
}

// A new file in the directory of the path, named "." + its name + ".new-" and six characters.
std::string TemporaryPattern(const std::string& path) {
  const PathParts parts = SplitPath(path);
  return parts.directory + "." + parts.name + ".new-XXXXXX";
}

// Writes all the bytes; 0, or the errno of the failure.
int WriteAllOrError(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

PathParts SplitPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // Device and inode together identify a file. stat follows links, so a link and its target count
  // as the same file, and two missing paths do not.
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SameEntry(const std::string& a, const std::string& b) {
  const PathParts first = SplitPath(a);
  const PathParts second = SplitPath(b);
  // The names are compared byte for byte, but the directories by identity: "x" and "./x" are the
  // same entry, while two hard links with different names are not.
  return first.name == second.name &&
         SameFile(DirectoryName(first.directory), DirectoryName(second.directory));
}

std::string FindExisting(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  // The path is rebuilt from the left, each component looked up in the directory found so far.
  // With DATA/BASE.DAT on disk, "data/base.dat" gives "DATA", then "DATA/", then "DATA/BASE.DAT".
  std::string found = path.front() == '/' ? "/" : "";
  std::size_t start = found.size();
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    if (!component.empty()) {
      std::string candidate = found + component;
      if (!Exists(candidate)) {
        // Among several case variants, the first in byte order.
        const std::vector<std::string> variants = CaseVariants(found, component);
        // One component without a match makes the whole search fail, and the caller gets its own
        // spelling back, not a half-corrected path.
        if (variants.empty()) return path;
        candidate = found + *std::min_element(variants.begin(), variants.end());
      }
      found = candidate;
      // The slash is needed before the next round, where this text is both the directory to list
      // and the prefix of the candidate.
      if (end < path.size()) found += '/';
    }
    start = end + 1;
  }
  return found;
}

SystemError DuplicateStandardOutput(OpenFile& file) {
  file = OpenFile(dup(STDOUT_FILENO));
  return file.fd < 0 ? SystemErrorOfErrno(errno) : SystemError::kNone;
}

OpenFile OpenSpecialForWriting(const std::string& path, SystemError& error) {
  error = SystemError::kNone;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    return OpenFile();
  }
  // No O_CREAT and no O_TRUNC: what is opened is written as it stands. A FIFO waits for its reader.
  OpenFile file(open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) {
    error = SystemErrorOfPath(errno, path);
    return OpenFile();
  }
  // A regular file put there since the look is replaced as any regular file is, never written in.
  if (fstat(file.fd, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    return OpenFile();
  }
  return file;
}

SystemError OpenForReading(const std::string& path, OpenFile& file) {
  // Non-blocking, so that a FIFO in the place of a file cannot hang the run at its open.
  file = OpenFile(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  return file.fd < 0 ? SystemErrorOfPath(errno, path) : SystemError::kNone;
}

bool MeansMissing(SystemError error) {
  return error == SystemError::kFileNotFound || error == SystemError::kPathNotFound ||
         error == SystemError::kBadFileName;
}

OpenFile OpenOwnFile(const std::string& path, OwnFileCheck& check) {
  check = OwnFileCheck();
  // No link is followed, nothing is created and a FIFO cannot block the open.
  OpenFile file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.fd < 0) {
    if (errno == ELOOP) {
      check.problem = NotOwnFile::kSymbolicLink;
    } else if (errno == ENOENT) {
      check.problem = NotOwnFile::kMissing;
    } else {
      check.problem = NotOwnFile::kOpenFailed;
      check.error = SystemErrorOfPath(errno, path);
    }
    return OpenFile();
  }
  struct stat info {};
  if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    check.problem = NotOwnFile::kNotRegular;
    return OpenFile();
  }
  if (info.st_uid != geteuid()) {
    check.problem = NotOwnFile::kOtherUser;
    return OpenFile();
  }
  return file;
}

OpenFile CopyIntoMemory(const OpenFile& from, std::size_t most, bool& tooLong, SystemError& error) {
  tooLong = false;
  error = SystemError::kNone;
  // The file was opened without waiting, so that a FIFO could not hang its open; now it is read.
  const int flags = fcntl(from.fd, F_GETFL);
  if (flags < 0 || fcntl(from.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = SystemErrorOfErrno(errno);
    return OpenFile();
  }
  std::string bytes(most + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    std::size_t got = 0;
    error = ReadSome(from, bytes.data() + filled, bytes.size() - filled, -1, got);
    if (error != SystemError::kNone) return OpenFile();
    if (got == 0) break;
    filled += got;
  }
  if (filled > most) {
    tooLong = true;
    return OpenFile();
  }
  OpenFile copy(memfd_create("kestran", MFD_CLOEXEC));
  const int failure = copy.fd < 0 ? errno : WriteAllOrError(copy.fd, bytes.data(), filled);
  if (failure != 0 || lseek(copy.fd, 0, SEEK_SET) != 0) {
    error = SystemErrorOfErrno(failure != 0 ? failure : errno);
    return OpenFile();
  }
  return copy;
}

bool IsRegularFile(const OpenFile& file) {
  struct stat info {};
  return fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode);
}

std::size_t FileSize(const OpenFile& file) {
  struct stat info {};
  // A pipe or device has no usable size and gives 0, as does a file whose state cannot be read; 0
  // therefore does not prove an empty file.
  if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::size_t>(info.st_size);
}

SystemError ReadSome(const OpenFile& file, char* data, std::size_t size, std::int64_t offset,
                     std::size_t& got) {
  for (;;) {
    const ssize_t count = offset < 0 ? read(file.fd, data, size)
                                     : pread(file.fd, data, size, static_cast<off_t>(offset));
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return SystemError::kNone;
    }
    if (errno != EINTR) {
      got = 0;
      return SystemErrorOfErrno(errno);
    }
  }
}

SystemError ReadFull(const OpenFile& file, char* data, std::size_t size, std::uint64_t offset,
                     std::size_t& got) {
  got = 0;
  while (got < size) {
    std::size_t some = 0;
    const SystemError error =
        ReadSome(file, data + got, size - got, static_cast<std::int64_t>(offset + got), some);
    if (error != SystemError::kNone) return error;
    if (some == 0) break;
    got += some;
  }
  return SystemError::kNone;
}

namespace {

struct PiecesRead {
  const OpenFile* file = nullptr;
  char* data = nullptr;
  std::size_t size = 0;
  std::uint64_t offset = 0;
  std::size_t parts = 0;
  std::vector<SystemError> errors;
  std::vector<std::size_t> got;
};

std::size_t PieceStart(const PiecesRead& read, std::size_t part) {
  return static_cast<std::size_t>(static_cast<unsigned __int128>(read.size) * part / read.parts);
}

void ReadPiece(void* context, std::size_t part) {
  PiecesRead& read = *static_cast<PiecesRead*>(context);
  const std::size_t from = PieceStart(read, part);
  const std::size_t to = PieceStart(read, part + 1);
  read.errors[part] =
      ReadFull(*read.file, read.data + from, to - from, read.offset + from, read.got[part]);
}

}  // namespace

SystemError ReadFullInParts(const OpenFile& file, char* data, std::size_t size,
                            std::uint64_t offset, std::size_t parts, std::size_t& got) {
  PiecesRead read{&file, data, size, offset, parts < 1 ? 1 : parts, {}, {}};
  read.errors.assign(read.parts, SystemError::kNone);
  read.got.assign(read.parts, 0);
  DoInParts(read.parts, ReadPiece, &read);
  got = 0;
  for (std::size_t part = 0; part < read.parts; ++part) {
    if (read.errors[part] != SystemError::kNone) return read.errors[part];
  }
  for (std::size_t part = 0; part < read.parts; ++part) {
    got += read.got[part];
    if (got < PieceStart(read, part + 1)) break;
  }
  return SystemError::kNone;
}

SystemError WriteAll(const OpenFile& file, const char* data, std::size_t size) {
  const int error = WriteAllOrError(file.fd, data, size);
  return error != 0 ? SystemErrorOfErrno(error) : SystemError::kNone;
}

SystemError WriteAllAt(const OpenFile& file, const char* data, std::size_t size,
                       std::uint64_t offset) {
  while (size > 0) {
    const ssize_t written = pwrite(file.fd, data, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return SystemErrorOfErrno(errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return SystemError::kNone;
}

SystemError FlushToDisk(const OpenFile& file) {
  return fsync(file.fd) != 0 ? SystemErrorOfErrno(errno) : SystemError::kNone;
}

SystemError StartWriteToDisk(const OpenFile& file, std::uint64_t offset, std::uint64_t length) {
  return sync_file_range(file.fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                         SYNC_FILE_RANGE_WRITE) != 0
             ? SystemErrorOfErrno(errno)
             : SystemError::kNone;
}

SystemError CreateFileBeside(const std::string& path, OpenFile& file, std::string& created) {
  std::string pattern = TemporaryPattern(path);
  file = OpenFile(mkostemp(pattern.data(), O_CLOEXEC));
  if (file.fd < 0) return SystemErrorOfPath(errno, path);
  created = pattern;
  return SystemError::kNone;
}

std::vector<std::string> LinkChain(const std::string& path) {
  std::vector<std::string> chain{path};
  for (int hops = 0; hops < 40; ++hops) {
    const std::string& current = chain.back();
    char target[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
    if (length < 0) break;
    std::string next(target, static_cast<std::size_t>(length));
    if (next.front() != '/') next = SplitPath(current).directory + next;
    chain.push_back(std::move(next));
  }
  return chain;
}

std::string FollowLinks(const std::string& path) {
  return LinkChain(path).back();
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) return path;
  const std::string current = directory;
  return current + (current.back() == '/' ? "" : "/") + path;
}

SystemError CopyPermissions(const OpenFile& file, const std::string& fromPath) {
  struct stat info {};
  mode_t mode;
  if (!fromPath.empty() && stat(fromPath.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  return fchmod(file.fd, mode) != 0 ? SystemErrorOfErrno(errno) : SystemError::kNone;
}

SystemError SeekToStart(const OpenFile& file) {
  return lseek(file.fd, 0, SEEK_SET) != 0 ? SystemErrorOfErrno(errno) : SystemError::kNone;
}

SystemError TruncateAt(const OpenFile& file, std::uint64_t size) {
  return ftruncate(file.fd, static_cast<off_t>(size)) != 0 ? SystemErrorOfErrno(errno)
                                                           : SystemError::kNone;
}

SystemError RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) != 0 ? SystemErrorOfPath(errno, to) : SystemError::kNone;
}

bool TryRenameTo(const std::string& from, const std::string& to) {
  struct stat info {};
  if (lstat(to.c_str(), &info) == 0 || errno != ENOENT) return false;
  return rename(from.c_str(), to.c_str()) == 0;
}

void FlushDirectoryOf(const std::string& path) {
  OpenFile dir(open(DirectoryName(SplitPath(path).directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) fsync(dir.fd);  // some file systems refuse this; the rename itself has been done
}

namespace {

// Copies the file into a new file beside `to` and renames that over `to`, so that nothing that
// already has the name `to` (a file, a link) is ever written through. Returns the errno of a
// failure, 0 on success.
int CopyIntoPlace(const std::string& from, const std::string& to) {
  OpenFile source(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (source.fd < 0) return errno;
  struct stat info {};
  if (fstat(source.fd, &info) != 0) return errno;
  // EINVAL stands for "not a regular file" here; FailureText gives it a text of its own.
  if (!S_ISREG(info.st_mode)) return EINVAL;
  std::string temporary = TemporaryPattern(to);
  OpenFile target(mkostemp(temporary.data(), O_CLOEXEC));
  if (target.fd < 0) return errno;
  std::vector<char> buffer(1 << 20);
  int error = 0;
  for (;;) {
    const ssize_t got = read(source.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    error = WriteAllOrError(target.fd, buffer.data(), static_cast<std::size_t>(got));
    if (error != 0) break;
  }
  // The permissions are set before the rename, so the file never appears under its final name with
  // the temporary ones.
  if (error == 0 && fchmod(target.fd, info.st_mode & 07777) != 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), to.c_str()) != 0) error = errno;
  // After any failure the temporary file is removed, and `to` keeps what it had.
  if (error != 0) unlink(temporary.c_str());
  return error;
}

}  // namespace

SystemError LinkOrCopy(const std::string& from, const std::string& to) {
  if (SameFile(from, to)) return SystemError::kNone;
  // The link is made under a new name and renamed over `to`: whatever had that name is replaced,
  // never truncated, so it may even be another run's link of a live database.
  std::string temporary = TemporaryPattern(to);
  OpenFile reserved(mkostemp(temporary.data(), O_CLOEXEC));
  if (reserved.fd < 0) return SystemErrorOfPath(errno, to);
  reserved = OpenFile();
  unlink(temporary.c_str());
  int error = 0;
  if (link(from.c_str(), temporary.c_str()) == 0) {
    if (rename(temporary.c_str(), to.c_str()) == 0) return SystemError::kNone;
    error = errno;
    unlink(temporary.c_str());
  } else {
    error = CopyIntoPlace(from, to);  // another file system, or one without hard links
  }
  return error != 0 ? SystemErrorOfPath(error, to) : SystemError::kNone;
}

SystemError MoveIntoPlace(const std::string& from, const std::string& to) {
  if (from == to || SameFile(from, to)) return SystemError::kNone;
  int error = 0;
  if (rename(from.c_str(), to.c_str()) != 0) {
    error = errno;
    if (error == EXDEV) {
      error = CopyIntoPlace(from, to);
      if (error == 0 && unlink(from.c_str()) != 0) error = errno;
    }
  }
  if (error == 0) return SystemError::kNone;
  if (error == EINVAL) return SystemError::kAccessError;
  return SystemErrorOfPath(error, to);
}

EntryKind KindOfEntry(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return EntryKind::kNone;
  if (S_ISREG(info.st_mode)) return EntryKind::kRegular;
  if (S_ISLNK(info.st_mode)) return EntryKind::kLink;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

void RemoveCaseVariants(const std::string& directory, const std::string& name,
                        const std::string& kept) {
  for (const std::string& entry : CaseVariants(directory, name)) {
    if (entry == kept) continue;
    const std::string path = directory + entry;
    if (KindOfEntry(path) != EntryKind::kDirectory) unlink(path.c_str());
  }
}

SystemError MakeDirectory(const std::string& path, bool& made) {
  made = mkdir(path.c_str(), 0777) == 0;
  return made || errno == EEXIST ? SystemError::kNone : SystemErrorOfPath(errno, path);
}

EntryKind KindOfOpenFile(const OpenFile& file) {
  struct stat info {};
  if (file.fd < 0 || fstat(file.fd, &info) != 0) return EntryKind::kNone;
  if (S_ISREG(info.st_mode)) return EntryKind::kRegular;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

std::vector<std::string> DirectoryNames(const std::string& directory) {
  return NamesIn(directory, [](const char*) { return true; });
}

void RemoveLeftovers(const std::string& path) {
  const PathParts parts = SplitPath(path);
  const std::string prefix = "." + parts.name + ".new-";
  const auto leftover = [&prefix](const char* entry) {
    const std::string_view name = entry;
    return name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix;
  };
  for (const std::string& name : NamesIn(parts.directory, leftover)) {
    RemoveOwnFile(parts.directory + name);
  }
}

void RemoveOwnFile(const std::string& path) noexcept {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
    unlink(path.c_str());
  }
}

void RemoveQuietly(const std::string& path) noexcept {
  // The result of unlink is ignored, and an empty path means that there is nothing to remove.
  if (!path.empty()) unlink(path.c_str());
}

SystemError DeleteFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) return SystemError::kNone;
  if (errno == ENOENT || errno == ENOTDIR) return SystemErrorOfPath(errno, path);
  return SystemError::kAccessError;
}
