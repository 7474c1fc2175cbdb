#include "database/one_merge.h"

#include <utility>
#include <vector>

#include "database/line_merge.h"
#include "system/files.h"
#include "text/failure_text.h"
#include "text/text_number.h"

namespace {

// The largest count a line's column holds as it is; a merge of larger ones writes 999999.
constexpr std::int32_t kWidestCount = 999999;

// The people the saves of the packet held, as one stream.
struct HeldPeopleInOrder {
  HeldStream stream;
  bool Ended() const { return stream.ended; }
  const PersonRecord& Person() const { return stream.current.person; }
  void Next() { NextHeld(stream); }
};

}  // namespace

bool MergesOnce(Saves& saves, const std::string& path) {
  StopIfFailed(SeekToStart(saves.oldDatabase), saves.databasePath);
  StartLineReader(saves.oldLines, saves.oldDatabase, path);
  std::string line;
  PersonRecord person;
  while (!LinesEnded(saves.oldLines)) {
    ReadTextLine(saves.oldLines, line);
    if (line.find('\x1a') != std::string::npos) return false;
    ParsePersonLine(line, person);
    if (!IsDigit(person.address[0])) continue;
    if (!IsGoodDateTime(FieldText(person.dateTime)) || person.msgs < 0 ||
        person.msgs > kWidestCount || person.your < 0 || person.your > kWidestCount) {
      return false;
    }
  }
  return true;
}

void HoldTable(Saves& saves, const Folx& folx) {
  std::vector<HeldPerson> people;
  people.reserve(static_cast<std::size_t>(folx.peopleCount));
  for (TablePeople table{folx, LowestPerson(folx)}; !table.Ended(); table.Next()) {
    const PersonRecord& person = table.Person();
    const double stamp = DateStamp(FieldText(person.dateTime), DateOwner{&person, false});
    people.push_back(HeldPerson{person, stamp});
  }
  HoldPeople(saves.held, std::move(people));
}

void MergeHeldPeople(Saves& saves) {
  saves.totalEntries = 0;
  StartWorkFile(saves.writer, saves.latest, saves.databaseFile, saves.databasePath);
  WriteHeader(saves, saves.titleLine);
  HeldPeopleInOrder people;
  StartHeldStream(saves.held, people.stream);
  OldLines old;
  if (saves.oldDatabase.fd >= 0) StartOldLines(saves, saves.oldDatabase, saves.oldCopyPath, old);
  MergeOldLines(saves, people, old);
  FinishWorkFile(saves.writer);
  DropHeldPeople(saves.held);
}
