/*
 * Wraps the POSIX file calls so that a failure ends in a stop, a returned value or a warning,
 * depending on the function. Descriptors travel in a move-only owner that closes them. The pieces
 * for replacing a file without a half-written state fit together in this order: resolve links,
 * create a new file beside the target, write it, set its permissions, flush it, rename it over the
 * target and flush the directory. Lookups fall back to a search that ignores letter case, and
 * linking and moving fall back to copying the contents.
 */
#include "run/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "run/stop.h"
#include "run/terminal.h"

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the new one is taken, or it would leak. The
    // other object is then set to -1, so that its destructor does not close the same number a
    // second time.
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
  // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
  // existing.
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// Only a-z are folded, by subtracting 32 ('a' 97 becomes 'A' 65); other bytes must match exactly,
// whatever the locale. Both texts must also end together, so a mere prefix is no match.
bool SameLetters(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The entry of the directory whose name differs from the component only in letter case; the first
// in byte order when there are several, empty when there is none.
std::string CaseVariant(const std::string& directory, const std::string& component) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    if (SameLetters(component, entry->d_name)) {
      const std::string name = entry->d_name;
      // readdir gives entries in no fixed order, so the smallest name is kept to make the choice
      // repeatable: "MESSAGES.DAT" wins over "Messages.dat", as 'E' (69) is below 'e' (101).
      if (best.empty() || name < best) best = name;
    }
  }
  closedir(dir);
  return best;
}

void CopyFileContents(const std::string& from, const std::string& to) {
  OpenFile source = OpenForReading(from);
  OpenFile target(open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (target.fd < 0) StopWithErrno(errno, to);
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const std::size_t got = ReadSome(source, buffer.data(), buffer.size(), -1, from);
    if (got == 0) break;
    WriteAll(target, buffer.data(), got, to);
  }
  struct stat info {};
  // The mode given to open is narrowed by the umask and ignored for a file that exists, so the
  // source's bits are set afterwards. A refusal here does not fail the copy.
  if (fstat(source.fd, &info) == 0) fchmod(target.fd, info.st_mode & 07777);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SameEntry(const std::string& a, const std::string& b) {
  const std::size_t slashA = a.find_last_of('/');
  const std::size_t slashB = b.find_last_of('/');
  const std::string baseA = slashA == std::string::npos ? a : a.substr(slashA + 1);
  const std::string baseB = slashB == std::string::npos ? b : b.substr(slashB + 1);
  if (baseA != baseB) return false;
  // The slash stays in the directory part, so that "/x" yields "/" and not an empty path.
  const std::string directoryA = slashA == std::string::npos ? "." : a.substr(0, slashA + 1);
  const std::string directoryB = slashB == std::string::npos ? "." : b.substr(0, slashB + 1);
  return SameFile(directoryA, directoryB);
}

// Builds the path from the left, correcting one component at a time. With DATA/KESTRAN.CFG on
// disk, "Data/kestran.cfg" grows from "" to "DATA/" and then "DATA/KESTRAN.CFG". Empty components
// from doubled slashes are skipped.
std::string FindExisting(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string found = path.front() == '/' ? "/" : "";
  std::size_t start = found.size();
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    if (!component.empty()) {
      std::string candidate = found + component;
      if (!Exists(candidate)) {
        const std::string variant = CaseVariant(found, component);
        if (variant.empty()) return path;
        candidate = found + variant;
      }
      found = candidate;
      if (end < path.size()) found += '/';
    }
    start = end + 1;
  }
  return found;
}

OpenFile OpenForReading(const std::string& path) {
  int error = 0;
  OpenFile file = TryOpenForReading(path, error);
  if (file.fd < 0) StopWithErrno(error, path);
  return file;
}

OpenFile TryOpenForReading(const std::string& path, int& error) {
  // Non-blocking, so that a FIFO in the place of a file cannot hang the run at its open.
  OpenFile file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  error = file.fd < 0 ? errno : 0;
  return file;
}

OpenFile OpenOrCreateForReading(const std::string& path) {
  OpenFile file(open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666));
  if (file.fd < 0) StopWithErrno(errno, path);
  return file;
}

bool IsRegularFile(const OpenFile& file) {
  struct stat info {};
  return fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode);
}

std::size_t FileSize(const OpenFile& file) {
  struct stat info {};
  // 0 stands for an empty file as well as for a failed query or something other than a regular
  // file.
  if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::size_t>(info.st_size);
}

MappedWindow::~MappedWindow() {
  if (data != nullptr) munmap(const_cast<char*>(data), length);
}

bool MapWindow(const OpenFile& file, std::uint64_t offset, std::size_t length,
               MappedWindow& window) {
  // The window can be reused: its old mapping goes first, and the fields are cleared so that a
  // failed mmap leaves it empty and the destructor does not unmap the old range again.
  if (window.data != nullptr) munmap(const_cast<char*>(window.data), window.length);
  window.data = nullptr;
  window.length = 0;
  void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd,
                      static_cast<off_t>(offset));
  if (mapped == MAP_FAILED) return false;
  window.data = static_cast<const char*>(mapped);
  window.length = length;
  return true;
}

std::size_t ReadSome(const OpenFile& file, char* data, std::size_t size, off_t offset,
                     const std::string& path) {
  for (;;) {
    // pread leaves the file position alone, while read advances it, which is what lets a
    // sequential copy pass -1 each time. Either may return fewer bytes than asked for before the
    // end of the file.
    const ssize_t got = offset < 0 ? read(file.fd, data, size) : pread(file.fd, data, size, offset);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) StopWithErrno(errno, path);
  }
}

void WriteAll(const OpenFile& file, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t written = write(file.fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      StopWithErrno(errno, path);
    }
    // write may accept only a part: of 1000 bytes with 600 taken, the next round sends the last
    // 400.
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void FlushToDisk(const OpenFile& file, const std::string& path) {
  if (fsync(file.fd) != 0) StopWithErrno(errno, path);
}

OpenFile CreateFileBeside(const std::string& path, std::string& created) {
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // For "db/KESTRAN.TXT" the pattern is "db/.KESTRAN.TXT.new-XXXXXX". Staying in the same
  // directory keeps the later rename within one file system. mkostemp writes the chosen name into
  // the pattern and creates the file for its owner alone, so the permissions have to be set
  // separately.
  std::string pattern = directory + "." + base + ".new-XXXXXX";
  OpenFile file(mkostemp(pattern.data(), O_CLOEXEC));
  if (file.fd < 0) StopWithErrno(errno, path);
  created = pattern;
  return file;
}

std::string FollowLinks(const std::string& path) {
  std::string current = path;
  // The limit of 40 hops ends a circle of links, returning the path reached by then.
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
    // readlink fails on an entry that is no link and on a missing one; both end the chain.
    if (length < 0) return current;
    std::string next(target, static_cast<std::size_t>(length));
    if (next.front() != '/') {
      const std::size_t slash = current.find_last_of('/');
      // A relative target counts from the link's own directory: "db/a" pointing to "../b" becomes
      // "db/../b".
      if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
    }
    current = next;
  }
  return current;
}

void CopyPermissions(const OpenFile& file, const std::string& fromPath, const std::string& path) {
  struct stat info {};
  mode_t mode;
  if (!fromPath.empty() && stat(fromPath.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(file.fd, mode) != 0) StopWithErrno(errno, path);
}

void RenameOver(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) StopWithErrno(errno, to);
}

void FlushDirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  OpenFile dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) fsync(dir.fd);  // some file systems refuse this; the rename itself has been done
}

void LinkOrCopy(const std::string& from, const std::string& to) {
  // This test must precede the unlink: were both paths the same entry, removing `to` would remove
  // the source. The unlink is needed because link refuses a name that exists.
  if (SameFile(from, to)) return;
  if (unlink(to.c_str()) != 0 && errno != ENOENT) StopWithErrno(errno, to);
  if (link(from.c_str(), to.c_str()) == 0) return;
  if (errno == ENOENT || errno == ENOTDIR) StopWithErrno(errno, to);
  CopyFileContents(from, to);  // another file system, or one without hard links
}

void RemoveQuietly(const std::string& path) noexcept {
  if (!path.empty()) unlink(path.c_str());
}

void DeleteFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) return;
  if (errno == ENOENT || errno == ENOTDIR) StopWithErrno(errno, path);
  StopWithFailure("Path/File access error", path);
}

void MoveFile(const std::string& from, const std::string& to) {
  if (from == to || SameFile(from, to)) return;
  if (rename(from.c_str(), to.c_str()) == 0) return;
  int error = errno;
  if (error == EXDEV) {
    try {
      CopyFileContents(from, to);
      // The source is removed only once the copy is complete. If that removal fails, both files
      // remain and the warning below gives the reason.
      if (unlink(from.c_str()) == 0) return;
      error = errno;
    } catch (const Stop& stop) {
      RemoveQuietly(to);
      ReportOnStandardError("warning: could not move " + from + " to " + to + ": " +
                            stop.errorLine);
      return;
    }
  }
  ReportOnStandardError("warning: could not move " + from + " to " + to + ": " +
                        FailureTextForPath(error, to));
}
