#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "text/digest.h"

extern char** environ;

namespace {

// lstat does not follow symbolic links, so a link is unlinked itself and its target stays
// untouched. A path that does not exist is ignored.
void RemoveTree(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    // A test may have taken away the directory's permissions; without them its entries could not
    // be listed or removed.
    chmod(path.c_str(), 0700);
    for (const std::string& name : DirectoryEntries(path)) RemoveTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Blocks until the process ends. Returns its exit status, or 128 plus the signal number: a process
// ended by signal 11 gives 139.
int Spawn(const std::string& directory, const std::vector<std::string>& argv,
          const std::vector<std::string>& extraEnvironment, const std::string& outPath,
          const std::string& errPath, std::size_t fileSizeLimit = 0) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  for (const std::string& extra : extraEnvironment) environment.push_back(extra);
  // Pointers are taken only once the list of strings is complete, because a growing vector moves
  // its strings and would leave earlier pointers dangling. The strings must outlive the
  // posix_spawn call.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Run in the directory: posix_spawn has no portable chdir action, so go through /bin/sh. The
  // shell sets the file size limit too, in blocks of 512 bytes, with SIGXFSZ ignored across exec.
  if (fileSizeLimit % 512 != 0) throw std::runtime_error("file size limit not a multiple of 512");
  std::vector<char*> shellArgs;
  // The directory arrives as $0 and the command as "$@", so the shell never parses blanks or
  // quotes in them. exec replaces the shell with the program, so the status and signal seen by
  // waitpid are the program's own.
  std::string script = "cd \"$0\" && exec \"$@\"";
  if (fileSizeLimit != 0) {
    // A limit of 1024 bytes becomes "ulimit -f 2". With SIGXFSZ ignored, a write past the limit
    // fails with an error instead of killing the process.
    script = "ulimit -f " + std::to_string(fileSizeLimit / 512) + " && trap '' XFSZ && " + script;
  }
  std::string shell = "/bin/sh";
  std::string dashC = "-c";
  std::string dir = directory;
  shellArgs.push_back(shell.data());
  shellArgs.push_back(dashC.data());
  shellArgs.push_back(script.data());
  shellArgs.push_back(dir.data());
  // This also copies the null pointer at the end of argp, which terminates shellArgs.
  for (char* arg : argp) shellArgs.push_back(arg);
  pid_t child = 0;
  const int error =
      posix_spawn(&child, "/bin/sh", &actions, nullptr, shellArgs.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv.front());
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/kestran-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so the pattern holds the real name only after the
  // call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  RemoveTree(path);
}

RunResult RunKestranIn(const std::string& directory, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment, std::size_t fileSizeLimit) {
  // The output files lie outside the run's directory, so a listing of that directory shows only
  // what the test and kestran put there.
  char outPattern[] = "/tmp/kestran-out-XXXXXX";
  char errPattern[] = "/tmp/kestran-err-XXXXXX";
  // mkstemp creates the file to reserve a unique name. The descriptor is not needed, since Spawn
  // opens the file again by name.
  close(mkstemp(outPattern));
  close(mkstemp(errPattern));
  std::vector<std::string> argv{KESTRAN_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  RunResult result;
  result.status = Spawn(directory, argv, environment, outPattern, errPattern, fileSizeLimit);
  result.out = ReadFileBytes(outPattern);
  result.err = ReadFileBytes(errPattern);
  unlink(outPattern);
  unlink(errPattern);
  return result;
}

int RunShellIn(const std::string& directory, const std::string& commandLine) {
  // Output goes to /dev/null, so a command whose output matters must redirect it itself, as in
  // RunKestranAsNobody.
  return Spawn(directory, {"/bin/sh", "-c", commandLine}, {}, "/dev/null", "/dev/null");
}

std::string EmptyLedgerFor(std::string_view database) {
  std::string ledger = "KESTRAN SEEN v1\n";
  const Digest digest = DigestOf(database);
  ledger.append(reinterpret_cast<const char*>(digest.bytes), kDigestSize);
  ledger += '\1';
  ledger.append(15, '\0');
  return ledger;
}

void WriteOldDatabase(const std::string& path, std::string_view bytes) {
  WriteFileBytes(path, bytes);
  WriteFileBytes(path + ".seen", EmptyLedgerFor(bytes));
}

std::string ReadFileBytes(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    throw std::runtime_error(path + " is a directory");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string LedgerBytes(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return ReadFileBytes(path);
  std::string parts;
  for (const std::string& name : DirectoryEntries(path)) {
    parts += name + ": " + ReadFileBytes(path + "/" + name) + "\n";
  }
  return parts;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // With lstat a symbolic link counts as existing even when its target is missing.
  return lstat(path.c_str(), &info) == 0;
}

int HoldRunLock(const std::string& directory) {
  const std::string path = directory + "/" + kRunLockFile;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::vector<std::string> DirectoryEntries(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != kRunLockFile) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string MaskTitleTime(std::string database) {
  // "Kestran by JNX v1.3:  file created " is 35 characters; time and date follow.
  constexpr std::size_t kTimeAt = 35;
  constexpr std::string_view kMask = "HH:MM:SS MM-DD-YYYY";
  // "created" and "updated" are equally long, so the time starts at the same offset in both
  // titles. A text with another opening, or shorter than 35 + 19 = 54 bytes, is returned
  // unchanged.
  if (database.compare(0, 16, "Kestran by JNX v") == 0 &&
      database.size() >= kTimeAt + kMask.size()) {
    database.replace(kTimeAt, kMask.size(), kMask);
  }
  return database;
}

std::string DatabaseHeader(bool created) {
  return std::string("Kestran by JNX v1.3:  file ") + (created ? "created" : "updated") +
         " HH:MM:SS MM-DD-YYYY\r\n\r\n"
         "ADDRESS           NAME                       DATE   TIME   MSGS  YOUR\r\n";
}

std::vector<std::string> EntriesBesideThePacket(const std::string& path) {
  std::vector<std::string> entries = DirectoryEntries(path);
  entries.erase(std::remove(entries.begin(), entries.end(), "TEST.QWK"), entries.end());
  return entries;
}

bool RunKestranAsNobody(const std::string& directory, const std::string& arguments,
                        RunResult& result) {
  if (!SecondUserAvailable()) return false;
  TempDir output;
  chmod(output.path.c_str(), 0777);
  result.status = RunShellIn(directory, std::string(kAsNobody) + "'" + std::string(KESTRAN_BINARY) +
                                            "' " + arguments + " </dev/null >'" + (output / "out") +
                                            "' 2>'" + (output / "err") + "'");
  result.out = ReadFileBytes(output / "out");
  result.err = ReadFileBytes(output / "err");
  return result.status != 127 && result.err.find("setpriv") == std::string::npos;
}

bool SecondUserAvailable() {
  return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
}

bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

bool ZipInstalled() {
  // The static variable makes the shell lookup happen once per process; later calls reuse the
  // answer.
  static const bool installed = RunShellIn("/", "command -v zip >/dev/null 2>&1") == 0;
  return installed;
}

// Zips inside a stage directory so that the member is stored under its bare name, then copies the
// archive to its destination, replacing what was there. The member name stands between single
// quotes in the command, so it must not contain one.
void WriteZip(const std::string& archive, std::string_view bytes, const std::string& member,
              bool stored) {
  TempDir stage;
  WriteFileBytes(stage / member, bytes);
  const std::string command =
      std::string("zip -q -X ") + (stored ? "-0 " : "") + "packet.zip '" + member + "'";
  if (RunShellIn(stage.path, command) != 0) throw std::runtime_error("zip failed: " + command);
  WriteFileBytes(archive, ReadFileBytes(stage / "packet.zip"));
}

void WriteZipMembers(const std::string& archive,
                     const std::vector<std::pair<std::string, std::string>>& members) {
  TempDir stage;
  std::string command = "zip -q -X packet.zip";
  for (const auto& [name, bytes] : members) {
    WriteFileBytes(stage / name, bytes);
    command += " '" + name + "'";
  }
  if (RunShellIn(stage.path, command) != 0) throw std::runtime_error("zip failed: " + command);
  WriteFileBytes(archive, ReadFileBytes(stage / "packet.zip"));
}
