// The terminal's pause, the clock and standard error.
#pragma once

#include <string>
#include <vector>

// One second's pause, cut short by a key press (which is consumed), only when standard input is a
// terminal.
void PauseOneSecond();

// Waits that long, without a key.
void SleepMilliseconds(int milliseconds);
// The local time and date: "HH:MM:SS MM-DD-YYYY".
std::string LocalTimeAndDate();

// Writes a line to standard error as "kestran: " + text, after the console's pending output.
void ReportOnStandardError(const std::string& text);

// While set, the lines this thread reports on standard error are kept there instead, for the thread
// that owns the console to say in their turn; nullptr says them at once again.
void HoldReportsOnThisThread(std::vector<std::string>* held);
