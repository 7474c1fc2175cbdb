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

// Tests can collect the console output in a text instead of writing it out; nullptr writes out.
void ConsoleCaptureInto(std::string* capture);
