#include "system/signals.h"

#include <csignal>

void IgnoreSignalsThatWouldEndASave() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void EndQuietlyWhenTheReaderGoes() {
  std::signal(SIGPIPE, SIG_DFL);
}
