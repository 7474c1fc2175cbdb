// Collects the console output of a test instead of writing it out.
#pragma once

#include <string>

#include "system/console.h"

struct ConsoleCapture {
  std::string text;
  ConsoleCapture() { ConsoleCaptureInto(&text); }
  ~ConsoleCapture() { ConsoleCaptureInto(nullptr); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
};
