// The console: buffered standard output, written in pieces as the run produces them.
#pragma once

#include <string>
#include <string_view>

void ConsoleWrite(std::string_view text);
// Writes the text and ends the line.
void ConsoleLine(std::string_view text = {});
// One progress mark; the output is flushed every 4096 marks so a long scan shows progress.
void ConsoleMark(char mark);
// The console bell.
void ConsoleBell();
// Writes out what is buffered; done before an external command runs and before standard error.
void ConsoleFlush();

// The console output collected in a text instead of written out; nullptr writes out.
void ConsoleCaptureInto(std::string* capture);

// Collects the console output in `text` for as long as it lives.
struct ConsoleCapture {
  std::string text;
  ConsoleCapture() { ConsoleCaptureInto(&text); }
  ~ConsoleCapture() { ConsoleCaptureInto(nullptr); }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
};
