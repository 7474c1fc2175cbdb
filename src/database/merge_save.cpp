#include "database/merge_save.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "database/person_line.h"
#include "database/program_version.h"
#include "people/date_stamp.h"
#include "system/commands.h"
#include "system/console.h"
#include "system/files.h"
#include "system/line_reader.h"
#include "system/stop.h"
#include "system/terminal.h"
#include "text/number_forms.h"
#include "text/starts_with.h"

namespace {

constexpr std::size_t kPlainBufferSize = 256 * 1024;

// The files of one save. The writer and the line reader are the packet's, so that their large
// buffers are allocated once rather than at every save.
struct SaveFiles {
  SaveFiles(DatabaseWriter& writer, LineReader& reader) : database(writer), oldLines(reader) {}
  DatabaseWriter& database;
  LineReader& oldLines;
  int pendingSlot = 0;
  bool databaseNotFound = false;
  OpenFile oldDatabase;               // the database before the packet, at the first save
  const OpenFile* oldFile = nullptr;  // what the old lines are read from
  std::string oldPath;
  std::vector<std::string> headerLines;  // lines of the header check that are person lines
  bool plain = false;                    // the old file is a work file that holds plain lines only
  bool ctrlZSeen = false;                // an old line read through the line reader holds a Ctrl-Z
};

// The first eight bytes as one number whose order is the order of the bytes.
std::uint64_t Leading(const char* bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Where the old line's person sorts relative to the table's person, as ComparePeople of the key
// that ParsePersonKey reads. A line whose address and name begin in their first columns and that
// reaches the end of the name column holds both exactly as the fields hold them, so it is compared
// in place; any other line is parsed into `parsed` first.
int CompareLine(std::string_view line, const PersonRecord& person, PersonRecord& parsed) {
  constexpr std::size_t kNameColumn = kAddressWidth + 2;
  if (line.size() >= kNameColumn + kNameWidth && line[0] != ' ' && line[kNameColumn] != ' ') {
    // Most names differ in their first eight bytes; those are compared in one step.
    const std::uint64_t lineLead = Leading(line.data() + kNameColumn);
    const std::uint64_t personLead = Leading(person.name);
    if (lineLead != personLead) return lineLead < personLead ? -1 : 1;
    int difference = std::memcmp(line.data() + kNameColumn, person.name, kNameWidth);
    if (difference == 0) difference = std::memcmp(line.data(), person.address, kAddressWidth);
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
  }
  ParsePersonKey(line, parsed);
  return ComparePeople(parsed, person);
}

void WriteDatabaseLine(Saves& saves, SaveFiles& files, std::string_view line) {
  WriteLine(files.database, line);
  ++saves.totalEntries;
}

void WriteHeader(SaveFiles& files, std::string_view modeText) {
  WriteLine(files.database, TitleLine(modeText, LocalTimeAndDate()));
  WriteLine(files.database, "");
  WriteLine(files.database, DatabaseHeading);
}

void WritePendingPerson(Saves& saves, Folx& folx, SaveFiles& files, std::string& line) {
  const PersonRecord& person = folx.slots[files.pendingSlot];
  // A bad date-time never reaches the file, where it would stop every later merge of the person.
  DateStamp(FieldText(person.dateTime), DateOwner{&person, false});
  line.clear();
  AppendPersonLine(person, line);
  WriteDatabaseLine(saves, files, line);
  ++saves.newEntries;
  files.pendingSlot = person.next;
}

// The 124-character rule for the text of the move that makes the old copy.
void CheckOldCopyCommand(const Saves& saves) {
  CheckCommandLength("MOVE " + saves.databasePath + " " + saves.workDir + "KESTRAN.TMP");
}

// The first save of a packet reads the database as it was before the packet; it is found by the
// existence probe. A database that is there but cannot be read stops the run, so it is never lost.
void FindOldDatabase(Saves& saves, SaveFiles& files) {
  const std::string found = FindExisting(saves.databasePath);
  OpenFile probe = OpenIfExists(found);
  if (probe.fd < 0) {
    ConsoleBell();
    files.databaseNotFound = true;
    // A symbolic link whose file is missing stays a link: the new file is made where it points.
    saves.databaseFile = FollowLinks(saves.databasePath);
    return;
  }
  if (!IsRegularFile(probe)) StopWithFailure("Path/File access error", saves.databasePath);

  CheckOldCopyCommand(saves);
  saves.databaseFile = FollowLinks(found);
  // The old copy is a second name of the old database rather than the database moved away, so that
  // the database stays complete at its place until the new one replaces it. (A database that is
  // the old copy itself was refused before the unpacking.)
  const std::string oldCopyPath = saves.workDir + "KESTRAN.TMP";
  LinkOrCopy(saves.databaseFile, oldCopyPath);
  saves.oldCopyMade = true;
  saves.permissionsFrom = saves.databaseFile;
  files.oldDatabase = std::move(probe);
  files.oldFile = &files.oldDatabase;
  files.oldPath = oldCopyPath;  // the same file under the name a failure message has always named
}

void PrepareDatabaseFiles(Saves& saves, Folx& folx, SaveFiles& files) {
  files.pendingSlot = LowestPerson(folx);
  if (!saves.saved) {
    FindOldDatabase(saves, files);
    if (files.databaseNotFound) return;
  } else {
    // A later save of the packet reads what the save before it wrote.
    CheckOldCopyCommand(saves);
    files.plain = saves.latestPlain;
    SwapWorkFiles(saves.latest, saves.spare);
    SeekToStart(saves.spare.file, saves.databasePath);
    files.oldFile = &saves.spare.file;
    files.oldPath = saves.databasePath;
  }
  StartDatabase(files.database, saves.latest, saves.databaseFile, saves.databasePath);
  WriteHeader(files, kFileUpdated);
  if (!files.plain) StartLineReader(files.oldLines, *files.oldFile, files.oldPath);
}

// The header lines of the old file are not copied, the new file has its own; every other line the
// check reads is a person line and is merged in its place.
void CheckOldHeader(const Saves& saves, SaveFiles& files) {
  std::string line;
  ReadTextLine(files.oldLines, line);
  if (line == DatabaseHeading) {
    ConsoleLine("Updating old database to Kestran v" + std::string(ProgramVersion) + " format...");
    return;
  }
  if (StartsWith(line, TitlePrefix)) {
    ReadTextLine(files.oldLines, line);
    if (!line.empty() && line != DatabaseHeading && !StartsWith(line, TitlePrefix)) {
      files.headerLines.push_back(line);
    }
    ReadTextLine(files.oldLines, line);
  }
  if (line != DatabaseHeading) {
    ConsoleLine("Warning: " + saves.databasePath + " may not be a database file!");
    ConsoleLine("File header line was:");
    ConsoleLine(line);
    ConsoleBell();
    if (!StartsWith(line, TitlePrefix)) files.headerLines.push_back(line);
  }
}

// The next old line: first those the header check kept, then the rest of the file.
bool NextOldLine(SaveFiles& files, std::size_t& kept, std::string& line) {
  if (kept < files.headerLines.size()) {
    line = std::move(files.headerLines[kept++]);
  } else {
    if (LinesEnded(files.oldLines)) return false;
    ReadTextLine(files.oldLines, line);
  }
  if (line.find('\x1a') != std::string::npos) files.ctrlZSeen = true;
  return true;
}

// Writes the old line with the table's equal person merged into it: counts added, the newer
// date-time kept.
void WriteMergedLine(Saves& saves, Folx& folx, SaveFiles& files, std::string_view line,
                     PersonRecord& oldPerson, std::string& output) {
  const PersonRecord& person = folx.slots[files.pendingSlot];
  ParsePersonLine(line, oldPerson);
  // 32-bit sums that wrap rather than overflow.
  oldPerson.msgs = static_cast<std::int32_t>(static_cast<std::uint32_t>(oldPerson.msgs) +
                                             static_cast<std::uint32_t>(person.msgs));
  oldPerson.your = static_cast<std::int32_t>(static_cast<std::uint32_t>(oldPerson.your) +
                                             static_cast<std::uint32_t>(person.your));
  const double personStamp = DateStamp(FieldText(person.dateTime), DateOwner{&person, false});
  const double oldStamp = DateStamp(FieldText(oldPerson.dateTime), DateOwner{&oldPerson, true});
  if (personStamp > oldStamp) std::memcpy(oldPerson.dateTime, person.dateTime, kDateTimeWidth);
  output.clear();
  AppendPersonLine(oldPerson, output);
  WriteDatabaseLine(saves, files, output);
  files.pendingSlot = person.next;
}

void MergeOldLines(Saves& saves, Folx& folx, SaveFiles& files) {
  std::string line;
  std::string output;
  PersonRecord oldPerson;
  std::size_t kept = 0;
  while (NextOldLine(files, kept, line)) {
    if (files.pendingSlot == 0) {  // no table person left: the rest is copied as it is
      WriteDatabaseLine(saves, files, line);
      continue;
    }
    // The rest of the line is read only for a merge.
    int order = CompareLine(line, folx.slots[files.pendingSlot], oldPerson);
    while (order > 0) {  // the table's person sorts before the old line: it is written first
      WritePendingPerson(saves, folx, files, output);
      order =
          files.pendingSlot != 0 ? CompareLine(line, folx.slots[files.pendingSlot], oldPerson) : -1;
    }
    if (order == 0) {
      WriteMergedLine(saves, folx, files, line, oldPerson, output);
    } else {
      WriteDatabaseLine(saves, files, line);
    }
  }
}

// A plain work file read through a large buffer: the lines from `begin` to `filled` are read and
// not yet passed on.
struct PlainReader {
  const OpenFile* file = nullptr;
  const std::string* path = nullptr;
  std::string* buffer = nullptr;
  std::size_t begin = 0;
  std::size_t filled = 0;
  bool fileEnded = false;
};

// Old lines passed over unchanged since `from`; they are copied as they are, in one piece, before
// anything else is written or the buffer moves.
struct UnchangedRun {
  std::size_t from = 0;
  std::int64_t lines = 0;
};

void CopyRun(Saves& saves, SaveFiles& files, PlainReader& in, UnchangedRun& run) {
  WriteLines(files.database, std::string_view(in.buffer->data() + run.from, in.begin - run.from));
  saves.totalEntries += run.lines;
  run = UnchangedRun{in.begin, 0};
}

// Reads more of the file behind what is left in the buffer; false at the end of the file.
bool ReadMore(PlainReader& in) {
  if (in.fileEnded) return false;
  std::string& buffer = *in.buffer;
  std::memmove(buffer.data(), buffer.data() + in.begin, in.filled - in.begin);
  in.filled -= in.begin;
  in.begin = 0;
  if (in.filled == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than it
  const std::size_t got =
      ReadSome(*in.file, buffer.data() + in.filled, buffer.size() - in.filled, -1, *in.path);
  in.filled += got;
  in.fileEnded = got == 0;
  return got > 0;
}

// The next line, without its CR LF; false when no line is left.
bool PeekPlainLine(Saves& saves, SaveFiles& files, PlainReader& in, UnchangedRun& run,
                   std::string_view& line) {
  for (;;) {
    const char* const start = in.buffer->data() + in.begin;
    const std::size_t left = in.filled - in.begin;
    const auto* end = static_cast<const char*>(std::memchr(start, '\r', left));
    if (end != nullptr && static_cast<std::size_t>(end - start) + 1 < left) {
      line = std::string_view(start, static_cast<std::size_t>(end - start));
      return true;
    }
    CopyRun(saves, files, in, run);
    const bool more = ReadMore(in);
    run.from = in.begin;
    if (!more) return false;
  }
}

// The merge of a plain work file: its lines are compared in place, and those before the next
// table person are copied in runs as they are; once no table person is left, the rest of the file
// is copied in large pieces. The file's own header lines, which the header check would pass over
// without a word, are left out.
void MergePlainOldLines(Saves& saves, Folx& folx, SaveFiles& files) {
  if (saves.plainBuffer.size() < kPlainBufferSize) saves.plainBuffer.resize(kPlainBufferSize);
  PlainReader in{files.oldFile, &files.oldPath, &saves.plainBuffer};
  UnchangedRun run;
  std::string_view line;
  for (int header = 0; header < 3; ++header) {
    if (!PeekPlainLine(saves, files, in, run, line)) return;
    in.begin += line.size() + 2;
    run.from = in.begin;
  }
  std::string output;
  PersonRecord oldPerson;
  while (files.pendingSlot != 0 && PeekPlainLine(saves, files, in, run, line)) {
    int order = CompareLine(line, folx.slots[files.pendingSlot], oldPerson);
    if (order > 0) {  // the table's people that sort before the old line are written first
      CopyRun(saves, files, in, run);
      while (order > 0) {
        WritePendingPerson(saves, folx, files, output);
        order = files.pendingSlot != 0 ? CompareLine(line, folx.slots[files.pendingSlot], oldPerson)
                                       : -1;
      }
    }
    if (order == 0) {
      CopyRun(saves, files, in, run);
      WriteMergedLine(saves, folx, files, line, oldPerson, output);
      in.begin += line.size() + 2;
      run.from = in.begin;
    } else {
      in.begin += line.size() + 2;
      ++run.lines;
    }
  }
  // No table person is left: the rest is copied as it is.
  for (;;) {
    run.lines += std::count(in.buffer->data() + in.begin, in.buffer->data() + in.filled, '\n');
    in.begin = in.filled;
    CopyRun(saves, files, in, run);
    const bool more = ReadMore(in);
    run.from = in.begin;
    if (!more) return;
  }
}

void WriteRemainingPeople(Saves& saves, Folx& folx, SaveFiles& files) {
  std::string output;
  while (files.pendingSlot != 0) WritePendingPerson(saves, folx, files, output);
}

}  // namespace

void MergeSave(Saves& saves, Folx& folx) {
  saves.totalEntries = 0;
  ConsoleLine("Saving new entries to disk!");
  SaveFiles files{saves.writer, saves.oldLines};
  PrepareDatabaseFiles(saves, folx, files);
  ConsoleWrite("Found" + ConsoleNumber(static_cast<std::int64_t>(folx.peopleCount)) +
               "people to add");
  if (files.databaseNotFound) {
    ConsoleLine("... Database not found!");
    ConsoleLine("Creating new database file " + saves.databasePath + "...");
    StartDatabase(files.database, saves.latest, saves.databaseFile, saves.databasePath);
    WriteHeader(files, kFileCreated);
    WriteRemainingPeople(saves, folx, files);
  } else {
    ConsoleLine(" to database file " + saves.databasePath + "...");
    if (files.plain) {
      MergePlainOldLines(saves, folx, files);
    } else {
      CheckOldHeader(saves, files);
      MergeOldLines(saves, folx, files);
    }
    WriteRemainingPeople(saves, folx, files);
  }
  FinishDatabase(files.database);
  saves.latestPlain = !files.ctrlZSeen;
  saves.saved = true;
  ClearFolx(folx);
}

void CommitSaves(Saves& saves) {
  if (!saves.saved) return;
  ReplaceDatabase(saves.latest, saves.databaseFile, saves.permissionsFrom, saves.databasePath);
  DropWorkFile(saves.spare);
  saves.saved = false;
}
