#include "scan/summary.h"

#include <string>

#include "system/console.h"
#include "text/number_forms.h"

void WriteSummary(const RunCounters& counters, const Saves& saves, std::int64_t maxZone) {
  const std::int64_t searched = counters.withAddress + counters.withoutAddress;
  // An empty scan has no percentage to show; it reads as 0.
  const std::int64_t percent = searched > 0 ? counters.withAddress * 100 / searched : 0;
  ConsoleLine("Found" + ConsoleNumber(counters.withAddress) + "messages with addresses," +
              ConsoleNumber(counters.withoutAddress) + "messages without" + "  (" +
              ConsoleNumber(percent) + "%" + " success )");
  if (counters.badZone > 0) {
    ConsoleLine(ConsoleNumber(counters.badZone) + "entries had bad zone numbers (over" +
                ConsoleNumber(maxZone) + ")");
  }
  if (counters.twitSkipped > 0) {
    ConsoleLine(ConsoleNumber(counters.twitSkipped) + "twit messages were skipped.");
  }
  if (counters.passedOver == 1) {
    ConsoleLine(" 1 message counted before was passed over.");
  } else if (counters.passedOver > 1) {
    ConsoleLine(ConsoleNumber(counters.passedOver) + "messages counted before were passed over.");
  }
  std::string added;
  if (saves.newEntries == 0) {
    added = "No new entries were";
  } else if (saves.newEntries == 1) {
    added = "1 new entry was";
  } else {
    added = ConsoleNumber(saves.newEntries) + "new entries were";
  }
  ConsoleLine(added + " added to the database   (total" + ConsoleNumber(saves.totalEntries) +
              "entries)");
}
