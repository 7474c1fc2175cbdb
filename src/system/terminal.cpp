#include "system/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "system/console.h"

void PauseOneSecond() {
  // Only in the foreground: a background job that touched the terminal would be stopped.
  if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  ConsoleFlush();
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios waiting = saved;
  waiting.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With a minimum of 0, read returns at the first byte or with 0 once the timer runs out.
  waiting.c_cc[VMIN] = 0;
  waiting.c_cc[VTIME] = 10;  // tenths of a second
  if (tcsetattr(STDIN_FILENO, TCSANOW, &waiting) != 0) return;
  char key;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void SleepMilliseconds(int milliseconds) {
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::string LocalTimeAndDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%H:%M:%S %m-%d-%Y", &local);
  return text;
}

namespace {

thread_local std::vector<std::string>* heldReports = nullptr;

}  // namespace

void HoldReportsOnThisThread(std::vector<std::string>* held) {
  heldReports = held;
}

void ReportOnStandardError(const std::string& text) {
  if (heldReports != nullptr) {
    heldReports->push_back(text);
    return;
  }
  ConsoleFlush();
  const std::string line = "kestran: " + text + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t written = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(written);
  }
}
