/*
 * Does plain POSIX file work for one temporary directory per process. EnterScratchDirectory has to
 * run first, because it changes the current directory and the relative paths given to the other
 * helpers resolve there. Setup and write failures abort the process, while a file that cannot be
 * opened for reading only gives false.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string scratchPath;

// The list is complete and the directory closed before the caller deletes anything, so no removal
// disturbs a running readdir. An unreadable directory gives an empty list.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// lstat does not follow links, so a symbolic link is itself unlinked and whatever it points to is
// left alone.
void RemoveTree(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    for (const std::string& name : Entries(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void RemoveScratch() {
  // Leaves the tree before deleting it. std::abort skips atexit handlers, so a failed check keeps
  // its directory.
  if (scratchPath.empty()) return;
  if (chdir("/") == 0) RemoveTree(scratchPath);
}

}  // namespace

void EnterScratchDirectory(const char* purpose) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/kestran-" + purpose + "-XXXXXX";
  // mkdtemp replaces the six X in place, so from here on pattern holds the real directory name.
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("kestran fuzz: scratch directory");
    std::abort();
  }
  scratchPath = pattern;
  std::atexit(RemoveScratch);
}

void ClearScratchDirectory() {
  for (const std::string& name : Entries(".")) RemoveTree(name);
}

void WriteScratchFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) FuzzCheckFailed("cannot create " + path);
  // write may take fewer bytes than offered, so each round goes on from done.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) FuzzCheckFailed("cannot write " + path);
    done += static_cast<std::size_t>(written);
  }
  close(fd);
}

bool ReadScratchFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return true;
}

bool ScratchFileExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> SaveLeftovers(const std::string& directory,
                                       const std::string& databaseName) {
  // For KESTRAN.TXT the prefix is ".KESTRAN.TXT.new-", 17 characters; a shorter name cannot match.
  const std::string prefix = "." + databaseName + ".new-";
  std::vector<std::string> found;
  for (const std::string& name : Entries(directory)) {
    if (name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
  }
  return found;
}

void FuzzCheckFailed(const std::string& what) {
  std::fprintf(stderr, "kestran fuzz check failed: %s\n", what.c_str());
  std::abort();
}
