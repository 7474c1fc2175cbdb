// kestran: collects the senders of a QWK packet into a directory of network addresses.
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "main/driver.h"
#include "system/console.h"
#include "system/signals.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "text/failure_text.h"

int main(int argc, char** argv) {
  IgnoreSignalsThatWouldEndASave();
  int status = 1;
  try {
    status = RunKestran(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Stop& stop) {
    const std::string line = ErrorLine(stop);
    if (!line.empty()) ReportOnStandardError(line);
    status = stop.exitStatus;
  } catch (const std::bad_alloc&) {
    ReportOnStandardError(FailureText(SystemError::kOutOfMemory));
  } catch (const std::exception& failure) {
    ReportOnStandardError(failure.what());
  }
  ConsoleFlush();
  return status;
}
