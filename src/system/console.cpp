/*
 * Collects console text in one shared buffer and writes it to standard output once 64 KiB or 4096
 * marks have gathered, or on request. While a capture target is set, text goes there and bypasses
 * the buffer.
 */
#include "system/console.h"

#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t kFlushSize = 64 * 1024;
constexpr int kMarksPerFlush = 4096;

std::string pending;
std::string* capture = nullptr;
int marksSinceFlush = 0;

void WriteOut(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // A closed or broken console must not stop the work on the database.
    }
    // write() may take only part of the text; the loop goes on with the rest.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  if (capture != nullptr) {
    capture->append(text);
    return;
  }
  pending.append(text);
  if (pending.size() >= kFlushSize) ConsoleFlush();
}

void ConsoleLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite("\n");
}

void ConsoleMark(char mark) {
  ConsoleWrite(std::string_view(&mark, 1));
  if (++marksSinceFlush >= kMarksPerFlush) ConsoleFlush();
}

void ConsoleBell() {
  ConsoleWrite("\a");
}

void ConsoleFlush() {
  marksSinceFlush = 0;
  if (pending.empty()) return;
  WriteOut(pending);
  pending.clear();
}

void ConsoleCaptureInto(std::string* target) {
  // Text written before the switch still goes to standard output, not into the new target.
  ConsoleFlush();
  capture = target;
}
