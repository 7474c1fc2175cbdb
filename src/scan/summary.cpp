#include "scan/summary.h"

#include <string>

#include "system/console.h"
#include "system/terminal.h"
#include "text/number_forms.h"

void WriteSummary(const RunCounters& counters, const Saves& saves, const ScanSettings& settings) {
  const std::int64_t searched = counters.withAddress + counters.withoutAddress;
  // An empty scan has no percentage to show; it reads as 0.
  const std::int64_t percent = searched > 0 ? counters.withAddress * 100 / searched : 0;
  ConsoleLine("Found" + ConsoleNumber(counters.withAddress) + "messages with addresses," +
              ConsoleNumber(counters.withoutAddress) + "messages without" + "  (" +
              ConsoleNumber(percent) + "%" + " success )");
  if (counters.badZone > 0) {
    ConsoleLine(ConsoleNumber(counters.badZone) + "entries had bad zone numbers (over" +
                ConsoleNumber(settings.maxZone) + ")");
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
  // Echomail keeps its origin line out of the final block when the line is cut by the block
  // boundary or followed by kludges: the origin search finds those senders. A message passed over
  // had its address found when it was counted, so a packet run again, whose messages without an
  // address are searched again, gets no hint that its first run did not get.
  const std::int64_t held = searched + counters.passedOver;
  const std::int64_t found =
      held > 0 ? (counters.withAddress + counters.passedOver) * 100 / held : 0;
  if (settings.addressFrom == AddressSource::kLastBlock && searched > 0 && found < 50) {
    ReportOnStandardError("hint: only " + std::to_string(found) +
                          " % of the messages had an address in their final block; "
                          "ADDRESSFROM=\"ORIGIN\" takes it from each message's origin line");
  }
}
