#include "database/held_people.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "system/files.h"
#include "system/stop.h"
#include "text/failure_text.h"
#include "text/table_hash.h"
#include "text/tournament.h"

namespace {

constexpr std::size_t kRunBuffer = 32;  // people read or written at once, about 2.5 KB

const HeldPerson& Current(const HeldSource& source) {
  return source.chunk != nullptr ? (*source.chunk)[source.at] : source.buffer[source.at];
}

// Makes the next person of the source current; false when it has none.
bool Fill(HeldSource& source, const std::string& displayPath) {
  if (source.chunk != nullptr) return source.at < source.chunk->size();
  if (source.at < source.buffer.size()) return true;
  const std::uint64_t left = source.run->count - source.taken;
  if (left == 0) return false;
  const std::size_t count = left < kRunBuffer ? static_cast<std::size_t>(left) : kRunBuffer;
  source.buffer.resize(count);
  char* const bytes = reinterpret_cast<char*>(source.buffer.data());
  const std::size_t wanted = count * sizeof(HeldPerson);
  std::size_t got = 0;
  StopIfFailed(
      ReadFull(source.run->file.file, bytes, wanted, source.taken * sizeof(HeldPerson), got),
      displayPath);
  if (got < wanted) StopWithFailure(FailureText(SystemError::kInputPastEnd), displayPath);
  source.taken += count;
  source.at = 0;
  return true;
}

// Whether source a's current person comes before source b's: the lower person first, of two
// entries of one person the older source, and a source that is done (or a place of the tournament
// past the last source) after every other.
bool Before(const HeldStream& stream, std::size_t a, std::size_t b) {
  const HeldPerson* const first = stream.heads[a];
  const HeldPerson* const second = stream.heads[b];
  if (first == nullptr || second == nullptr)
    return second == nullptr && (first != nullptr || a < b);
  const int order = ComparePeople(first->person, second->person);
  return order != 0 ? order < 0 : a < b;
}

// The source's current person, none once it is done.
void KeepHead(HeldStream& stream, std::size_t source) {
  const HeldSource& held = stream.sources[source];
  stream.heads[source] = held.done ? nullptr : &Current(held);
}

// Plays the tournament from its leaves: a leaf for every source, up to a power of two.
void StartTournament(HeldStream& stream) {
  std::size_t leaves = 1;
  while (leaves < stream.sources.size()) leaves *= 2;
  stream.heads.assign(leaves, nullptr);
  for (std::size_t source = 0; source < stream.sources.size(); ++source) KeepHead(stream, source);
  stream.winner = ::StartTournament(leaves, stream.losers, [&stream](std::size_t a, std::size_t b) {
    return Before(stream, a, b);
  });
}

// After the winner moved on to its next person or was done: it plays again from its leaf up.
void ReplayWinner(HeldStream& stream) {
  stream.winner =
      ReplayTournament(stream.winner, stream.losers,
                       [&stream](std::size_t a, std::size_t b) { return Before(stream, a, b); });
}

// Merges a later entry of the same person into the earlier one: counts added (32-bit sums that
// wrap), the date-time replaced only by a strictly newer one.
void MergeEntry(HeldPerson& earlier, const HeldPerson& later) {
  AddCounts(later.person, earlier.person);
  if (later.stamp > earlier.stamp) {
    std::memcpy(earlier.person.dateTime, later.person.dateTime, kDateTimeWidth);
    earlier.stamp = later.stamp;
  }
}

void StartStream(HeldStream& stream, const std::string& displayPath) {
  stream.displayPath = &displayPath;
  for (HeldSource& source : stream.sources) source.done = !Fill(source, displayPath);
  StartTournament(stream);
  NextHeld(stream);
}

HeldSource ChunkSource(const std::vector<HeldPerson>& chunk) {
  HeldSource source;
  source.chunk = &chunk;
  return source;
}

HeldSource RunSource(HeldPeopleRun& run) {
  HeldSource source;
  source.run = &run;
  return source;
}

// Writes the stream into a new run.
std::unique_ptr<HeldPeopleRun> WriteRun(HeldPeople& held, HeldStream& stream) {
  auto run = std::make_unique<HeldPeopleRun>();
  StopIfFailed(CreateFileBeside(held.beside, run->file.file, run->file.path), held.beside);
  std::vector<HeldPerson> buffer;
  buffer.reserve(kRunBuffer);
  const auto writeOut = [&] {
    StopIfFailed(WriteAll(run->file.file, reinterpret_cast<const char*>(buffer.data()),
                          buffer.size() * sizeof(HeldPerson)),
                 held.displayPath);
    run->count += buffer.size();
    buffer.clear();
  };
  for (; !stream.ended; NextHeld(stream)) {
    buffer.push_back(stream.current);
    if (buffer.size() == kRunBuffer) writeOut();
  }
  writeOut();
  return run;
}

// The table's people in person order.
void SortHeld(HeldPeople& held) {
  std::sort(held.table.begin(), held.table.end(), [](const HeldPerson& a, const HeldPerson& b) {
    return ComparePeople(a.person, b.person) < 0;
  });
}

void EmptyTable(HeldPeople& held) {
  held.table.clear();
  std::fill(held.places.begin(), held.places.end(), 0);
}

// The table becomes one run, the newest.
void SpillTable(HeldPeople& held) {
  SortHeld(held);
  HeldStream stream;
  stream.sources.push_back(ChunkSource(held.table));
  StartStream(stream, held.displayPath);
  held.runs.push_back(WriteRun(held, stream));
  EmptyTable(held);
}

// Where the search for the person's place begins.
std::size_t FirstPlace(const HeldPeople& held, const PersonRecord& record) {
  return static_cast<std::size_t>(TableHash(record.name, record.name + 8, record.address) >> 32) &
         (held.places.size() - 1);
}

// The places of the table's people, made anew: after a sort, or with more places.
void PlaceAll(HeldPeople& held) {
  const std::size_t mask = held.places.size() - 1;
  std::fill(held.places.begin(), held.places.end(), 0);
  for (std::size_t i = 0; i < held.table.size(); ++i) {
    std::size_t place = FirstPlace(held, held.table[i].person);
    while (held.places[place] != 0) place = (place + 1) & mask;
    held.places[place] = static_cast<std::uint32_t>(i + 1);
  }
}

// Merges the person into the table: into its entry when the table holds it, else as a new one.
void SumPerson(HeldPeople& held, const HeldPerson& person) {
  const std::size_t mask = held.places.size() - 1;
  const PersonRecord& record = person.person;
  for (std::size_t place = FirstPlace(held, record);; place = (place + 1) & mask) {
    const std::uint32_t entry = held.places[place];
    if (entry == 0) {
      held.table.push_back(person);
      held.places[place] = static_cast<std::uint32_t>(held.table.size());
      return;
    }
    HeldPerson& earlier = held.table[entry - 1];
    if (ComparePeople(earlier.person, record) == 0) {
      MergeEntry(earlier, person);
      return;
    }
  }
}

// The runs become one run.
void MergeRuns(HeldPeople& held) {
  HeldStream stream;
  for (const auto& run : held.runs) stream.sources.push_back(RunSource(*run));
  StartStream(stream, held.displayPath);
  std::unique_ptr<HeldPeopleRun> merged = WriteRun(held, stream);
  held.runs.clear();  // their files are removed with them
  held.runs.push_back(std::move(merged));
}

}  // namespace

void HoldPeople(HeldPeople& held, std::vector<HeldPerson> people) {
  // A save's people go into the table together, so that a run never holds part of a save.
  if (!held.table.empty() && held.table.size() + people.size() > held.mostInTable) {
    SpillTable(held);
    if (held.runs.size() >= held.mostRuns) MergeRuns(held);
  }
  // Places for twice the most people held, at least, so that a search ends soon.
  const std::size_t most = std::max(held.mostInTable, people.size());
  if (held.places.size() < 2 * most) {
    held.table.reserve(most);  // at once: grown by doubling, it would briefly be held twice
    std::size_t size = 16;
    while (size < 2 * most) size *= 2;
    held.places.resize(size);
    PlaceAll(held);
  }
  for (const HeldPerson& person : people) SumPerson(held, person);
}

bool HoldsPeople(const HeldPeople& held) {
  return !held.table.empty() || !held.runs.empty();
}

void DropHeldPeople(HeldPeople& held) {
  held.runs.clear();
  EmptyTable(held);
}

void StartHeldStream(HeldPeople& held, HeldStream& stream) {
  stream.sources.clear();
  for (const auto& run : held.runs) stream.sources.push_back(RunSource(*run));
  SortHeld(held);
  PlaceAll(held);
  if (!held.table.empty()) stream.sources.push_back(ChunkSource(held.table));
  StartStream(stream, held.displayPath);
}

void NextHeld(HeldStream& stream) {
  const auto done = [&stream] {
    return stream.winner >= stream.sources.size() || stream.sources[stream.winner].done;
  };
  stream.ended = done();
  bool first = true;
  // The entries of the lowest person win one after another, oldest first.
  while (!done()) {
    HeldSource& source = stream.sources[stream.winner];
    if (first) {
      stream.current = Current(source);
      first = false;
    } else if (ComparePeople(Current(source).person, stream.current.person) == 0) {
      MergeEntry(stream.current, Current(source));
    } else {
      break;
    }
    ++source.at;
    source.done = !Fill(source, *stream.displayPath);
    KeepHead(stream, stream.winner);
    ReplayWinner(stream);
  }
}
