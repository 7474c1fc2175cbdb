#include "database/pending_people.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "system/files.h"
#include "system/stop.h"
#include "text/failure_text.h"
#include "text/table_hash.h"

namespace {

constexpr std::size_t kRunBuffer = 32;  // people read or written at once, about 2.5 KB

const PendingPerson& Current(const PendingSource& source) {
  return source.chunk != nullptr ? (*source.chunk)[source.at] : source.buffer[source.at];
}

// Makes the next person of the source current; false when it has none.
bool Fill(PendingSource& source, const std::string& displayPath) {
  if (source.chunk != nullptr) return source.at < source.chunk->size();
  if (source.at < source.buffer.size()) return true;
  const std::uint64_t left = source.run->count - source.taken;
  if (left == 0) return false;
  const std::size_t count = left < kRunBuffer ? static_cast<std::size_t>(left) : kRunBuffer;
  source.buffer.resize(count);
  char* const bytes = reinterpret_cast<char*>(source.buffer.data());
  const std::size_t wanted = count * sizeof(PendingPerson);
  std::size_t got = 0;
  StopIfFailed(
      ReadFull(source.run->file.file, bytes, wanted, source.taken * sizeof(PendingPerson), got),
      displayPath);
  if (got < wanted) StopWithFailure(FailureText(SystemError::kInputPastEnd), displayPath);
  source.taken += count;
  source.at = 0;
  return true;
}

// Whether source a's current person comes before source b's: the lower person first, of two
// entries of one person the older source, and a source that is done (or a place of the tournament
// past the last source) after every other.
bool Before(const PendingStream& stream, std::size_t a, std::size_t b) {
  const bool aDone = a >= stream.sources.size() || stream.sources[a].done;
  const bool bDone = b >= stream.sources.size() || stream.sources[b].done;
  if (aDone || bDone) return !aDone || (bDone && a < b);
  const int order =
      ComparePeople(Current(stream.sources[a]).person, Current(stream.sources[b]).person);
  return order != 0 ? order < 0 : a < b;
}

// Plays the tournament from its leaves: a leaf for every source, up to a power of two.
void StartTournament(PendingStream& stream) {
  std::size_t leaves = 1;
  while (leaves < stream.sources.size()) leaves *= 2;
  std::vector<std::size_t> winners(2 * leaves);
  stream.losers.assign(leaves, 0);
  for (std::size_t i = 0; i < leaves; ++i) winners[leaves + i] = i;
  for (std::size_t node = leaves - 1; node >= 1; --node) {
    const std::size_t left = winners[2 * node];
    const std::size_t right = winners[2 * node + 1];
    const bool leftWins = Before(stream, left, right);
    winners[node] = leftWins ? left : right;
    stream.losers[node] = leftWins ? right : left;
  }
  stream.winner = winners[1];
}

// After the winner moved on to its next person or was done: it plays again from its leaf up.
void ReplayWinner(PendingStream& stream) {
  std::size_t candidate = stream.winner;
  for (std::size_t node = (candidate + stream.losers.size()) / 2; node >= 1; node /= 2) {
    if (Before(stream, stream.losers[node], candidate)) std::swap(stream.losers[node], candidate);
  }
  stream.winner = candidate;
}

// Merges a later entry of the same person into the earlier one: counts added (32-bit sums that
// wrap), the date-time replaced only by a strictly newer one.
void MergeEntry(PendingPerson& earlier, const PendingPerson& later) {
  AddCounts(later.person, earlier.person);
  if (later.stamp > earlier.stamp) {
    std::memcpy(earlier.person.dateTime, later.person.dateTime, kDateTimeWidth);
    earlier.stamp = later.stamp;
  }
}

void StartStream(PendingStream& stream, const std::string& displayPath) {
  stream.displayPath = &displayPath;
  for (PendingSource& source : stream.sources) source.done = !Fill(source, displayPath);
  StartTournament(stream);
  NextPending(stream);
}

PendingSource ChunkSource(const std::vector<PendingPerson>& chunk) {
  PendingSource source;
  source.chunk = &chunk;
  return source;
}

PendingSource RunSource(PendingRun& run) {
  PendingSource source;
  source.run = &run;
  return source;
}

// Writes the stream into a new run.
std::unique_ptr<PendingRun> WriteRun(PendingPeople& pending, PendingStream& stream) {
  auto run = std::make_unique<PendingRun>();
  StopIfFailed(CreateFileBeside(pending.beside, run->file.file, run->file.path), pending.beside);
  std::vector<PendingPerson> buffer;
  buffer.reserve(kRunBuffer);
  const auto writeOut = [&] {
    StopIfFailed(WriteAll(run->file.file, reinterpret_cast<const char*>(buffer.data()),
                          buffer.size() * sizeof(PendingPerson)),
                 pending.displayPath);
    run->count += buffer.size();
    buffer.clear();
  };
  for (; !stream.ended; NextPending(stream)) {
    buffer.push_back(stream.current);
    if (buffer.size() == kRunBuffer) writeOut();
  }
  writeOut();
  return run;
}

// The table's people in person order.
void SortHeld(PendingPeople& pending) {
  std::sort(pending.held.begin(), pending.held.end(),
            [](const PendingPerson& a, const PendingPerson& b) {
              return ComparePeople(a.person, b.person) < 0;
            });
}

void EmptyTable(PendingPeople& pending) {
  pending.held.clear();
  std::fill(pending.places.begin(), pending.places.end(), 0);
}

// The table becomes one run, the newest.
void SpillTable(PendingPeople& pending) {
  SortHeld(pending);
  PendingStream stream;
  stream.sources.push_back(ChunkSource(pending.held));
  StartStream(stream, pending.displayPath);
  pending.runs.push_back(WriteRun(pending, stream));
  EmptyTable(pending);
}

// Where the search for the person's place begins.
std::size_t FirstPlace(const PendingPeople& pending, const PersonRecord& record) {
  return static_cast<std::size_t>(TableHash(record.name, record.name + 8, record.address) >> 32) &
         (pending.places.size() - 1);
}

// The places of the table's people, made anew: after a sort, or with more places.
void PlaceAll(PendingPeople& pending) {
  const std::size_t mask = pending.places.size() - 1;
  std::fill(pending.places.begin(), pending.places.end(), 0);
  for (std::size_t i = 0; i < pending.held.size(); ++i) {
    std::size_t place = FirstPlace(pending, pending.held[i].person);
    while (pending.places[place] != 0) place = (place + 1) & mask;
    pending.places[place] = static_cast<std::uint32_t>(i + 1);
  }
}

// Merges the person into the table: into its entry when the table holds it, else as a new one.
void SumPerson(PendingPeople& pending, const PendingPerson& person) {
  const std::size_t mask = pending.places.size() - 1;
  const PersonRecord& record = person.person;
  for (std::size_t place = FirstPlace(pending, record);; place = (place + 1) & mask) {
    const std::uint32_t entry = pending.places[place];
    if (entry == 0) {
      pending.held.push_back(person);
      pending.places[place] = static_cast<std::uint32_t>(pending.held.size());
      return;
    }
    PendingPerson& earlier = pending.held[entry - 1];
    if (ComparePeople(earlier.person, record) == 0) {
      MergeEntry(earlier, person);
      return;
    }
  }
}

// The runs become one run.
void MergeRuns(PendingPeople& pending) {
  PendingStream stream;
  for (const auto& run : pending.runs) stream.sources.push_back(RunSource(*run));
  StartStream(stream, pending.displayPath);
  std::unique_ptr<PendingRun> merged = WriteRun(pending, stream);
  pending.runs.clear();  // their files are removed with them
  pending.runs.push_back(std::move(merged));
}

}  // namespace

void HoldPeople(PendingPeople& pending, std::vector<PendingPerson> people) {
  // A save's people go into the table together, so that a run never holds part of a save.
  if (!pending.held.empty() && pending.held.size() + people.size() > pending.mostHeld) {
    SpillTable(pending);
    if (pending.runs.size() >= pending.mostRuns) MergeRuns(pending);
  }
  // Places for twice the most people held, at least, so that a search ends soon.
  const std::size_t most = std::max(pending.mostHeld, people.size());
  if (pending.places.size() < 2 * most) {
    pending.held.reserve(most);  // at once: grown by doubling, it would briefly be held twice
    std::size_t size = 16;
    while (size < 2 * most) size *= 2;
    pending.places.resize(size);
    PlaceAll(pending);
  }
  for (const PendingPerson& person : people) SumPerson(pending, person);
}

bool HoldsPeople(const PendingPeople& pending) {
  return !pending.held.empty() || !pending.runs.empty();
}

void DropPendingPeople(PendingPeople& pending) {
  pending.runs.clear();
  EmptyTable(pending);
}

void StartPendingStream(PendingPeople& pending, PendingStream& stream) {
  stream.sources.clear();
  for (const auto& run : pending.runs) stream.sources.push_back(RunSource(*run));
  SortHeld(pending);
  PlaceAll(pending);
  if (!pending.held.empty()) stream.sources.push_back(ChunkSource(pending.held));
  StartStream(stream, pending.displayPath);
}

void NextPending(PendingStream& stream) {
  const auto done = [&stream] {
    return stream.winner >= stream.sources.size() || stream.sources[stream.winner].done;
  };
  stream.ended = done();
  bool first = true;
  // The entries of the lowest person win one after another, oldest first.
  while (!done()) {
    PendingSource& source = stream.sources[stream.winner];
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
    ReplayWinner(stream);
  }
}
