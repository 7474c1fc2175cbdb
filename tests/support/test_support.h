// Helpers for tests that run the real kestran binary in a fresh directory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A fresh temporary directory, removed with everything in it at the end of the test.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
};

struct RunResult {
  int status = -1;  // the exit status, or 128 + the signal that ended the process
  std::string out;
  std::string err;
};

// Runs kestran with the arguments in the directory; standard input is /dev/null. Extra environment
// entries ("NAME=value") are added to the test's own environment. A file size limit (a multiple of
// 512 bytes; 0 for none) makes every write past it fail with EFBIG, as on a full disk.
RunResult RunKestranIn(const std::string& directory, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment = {},
                       std::size_t fileSizeLimit = 0);

// Runs a shell command line in the directory and returns its exit status.
int RunShellIn(const std::string& directory, const std::string& commandLine);

// Runs kestran with the arguments (shell words) in the directory as the unprivileged user nobody,
// as a root test does to act as a second user; false when that cannot be done here (not root, no
// setpriv).
bool RunKestranAsNobody(const std::string& directory, const std::string& arguments,
                        RunResult& result);

// True when the environment variable CI is "true". CI has every prerequisite of the tests (the
// shared data folder, zip, unzip, python3, tmux and MultiMail, root and the user nobody, a second
// file system), so there a test must not pass by being skipped for want of one.
bool InContinuousIntegration();

// The one way a test is skipped, for want of a prerequisite: a skip with the reason, and in CI a
// failure with it instead. (.ci/run with CI=true also fails on a test that did not run otherwise.)
#define SKIP_OR_FAIL_IN_CI(reason)                                                                \
  do {                                                                                            \
    if (InContinuousIntegration()) GTEST_FAIL() << "CI has this prerequisite, yet: " << (reason); \
    GTEST_SKIP() << (reason);                                                                     \
  } while (false)

// True when a test can act as a second user: it runs as root and setpriv is there (the machine
// and CI run the tests as root).
bool SecondUserAvailable();
// The command that runs what follows it as the unprivileged user nobody (uid 65534).
inline constexpr char kAsNobody[] = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
// Skips (in CI fails) a test that acts as a second user where it cannot.
#define SKIP_WITHOUT_SECOND_USER()                                                     \
  do {                                                                                 \
    if (!SecondUserAvailable()) {                                                      \
      SKIP_OR_FAIL_IN_CI("the test acts as a second user: it needs root and setpriv"); \
    }                                                                                  \
  } while (false)

// True when Info-ZIP's zip is there to make real ZIP packets.
bool ZipInstalled();
// Skips (in CI fails) a test that makes real ZIP packets where zip is not installed.
#define SKIP_WITHOUT_ZIP()                                                                       \
  do {                                                                                           \
    if (!ZipInstalled()) SKIP_OR_FAIL_IN_CI("zip is not installed: the test makes ZIP packets"); \
  } while (false)
// A real ZIP archive at `archive` holding the bytes as its one member, compressed or stored;
// throws std::runtime_error when zip fails.
void WriteZip(const std::string& archive, std::string_view bytes,
              const std::string& member = "messages.dat", bool stored = false);
// A real ZIP archive holding each (name, bytes) as a member, in that order.
void WriteZipMembers(const std::string& archive,
                     const std::vector<std::pair<std::string, std::string>>& members);

// The bytes of a ledger of counted messages that holds none and belongs to the database bytes.
std::string EmptyLedgerFor(std::string_view database);
// Writes a database as an earlier run leaves it: the file, and beside it its ledger (its path with
// ".seen" after it), which holds no message.
void WriteOldDatabase(const std::string& path, std::string_view bytes);

// The bytes of a file; throws for a directory, which has none.
std::string ReadFileBytes(const std::string& path);
// The ledger as it stands: the bytes of a ledger of one file, or each part of a ledger folder by
// name and bytes.
std::string LedgerBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);
// The lock file that a run makes in each directory it locks and keeps there between runs.
inline constexpr char kRunLockFile[] = ".kestran.lock";
// Takes the run's lock of the directory, as a run holds it, making its lock file (mode 0600) when
// it is not there; returns the descriptor that holds it, or -1.
int HoldRunLock(const std::string& directory);
// The names in a directory, sorted, without the lock file kRunLockFile: it is no file a run leaves
// behind but one that stays, and the tests of the lock look at it themselves.
std::vector<std::string> DirectoryEntries(const std::string& path);
// The names in a directory besides the tests' packet TEST.QWK (the message file itself, which the
// unarchiver "cp" unpacks), sorted.
std::vector<std::string> EntriesBesideThePacket(const std::string& path);

// The database text with the time and date of its title line replaced by "HH:MM:SS MM-DD-YYYY", so
// that whole files can be compared.
std::string MaskTitleTime(std::string database);

// The console's texts as the program writes them: the opening empty line and the banner.
inline const std::string kBanner = "\nKESTRAN version 1.3 by Venmoor\n";
// The line on standard error after the summary of a packet whose messages had an address in their
// final block less often than half the time (the percentage of the summary).
inline std::string OriginHint(int percent) {
  return "kestran: hint: only " + std::to_string(percent) +
         " % of the messages had an address in their final block; ADDRESSFROM=\"ORIGIN\" takes it "
         "from each message's origin line\n";
}

// The database's first three lines for a file created (or updated) by a save, time masked.
std::string DatabaseHeader(bool created);
