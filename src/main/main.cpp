// kestran: collects the senders of a QWK packet into a directory of network addresses.
#include <csignal>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "main/driver.h"
#include "run/console.h"
#include "run/stop.h"
#include "run/terminal.h"

int main(int argc, char** argv) {
  // A console that goes away must not end a save half way; writes to it then simply fail.
  std::signal(SIGPIPE, SIG_IGN);
  int status = 1;
  try {
    status = RunKestran(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Stop& stop) {
    if (!stop.errorLine.empty()) ReportOnStandardError(stop.errorLine);
    status = stop.exitStatus;
  } catch (const std::bad_alloc&) {
    ReportOnStandardError("Out of memory");
  } catch (const std::exception& failure) {
    ReportOnStandardError(failure.what());
  }
  ConsoleFlush();
  return status;
}
