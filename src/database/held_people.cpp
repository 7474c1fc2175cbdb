#include "database/held_people.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "system/files.h"
#include "system/stop.h"
#include "text/failure_text.h"
#include "text/merge_heap.h"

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

// The heap's order: the lower person first, and of two entries of one person the older source.
struct Later {
  const std::vector<HeldSource>* sources;
  bool operator()(std::size_t a, std::size_t b) const {
    const int order = ComparePeople(Current((*sources)[a]).person, Current((*sources)[b]).person);
    return order != 0 ? order > 0 : a > b;
  }
};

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
  stream.heap.clear();
  for (std::size_t i = 0; i < stream.sources.size(); ++i) {
    if (Fill(stream.sources[i], displayPath)) stream.heap.push_back(i);
  }
  StartMergeHeap(stream.heap, Later{&stream.sources});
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

// The chunks become one run, the newest.
void SpillChunks(HeldPeople& held) {
  HeldStream stream;
  for (const auto& chunk : held.chunks) stream.sources.push_back(ChunkSource(chunk));
  StartStream(stream, held.displayPath);
  held.runs.push_back(WriteRun(held, stream));
  held.chunks.clear();
  held.inChunks = 0;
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
  if (held.inChunks + people.size() > held.mostHeld) {
    SpillChunks(held);
    if (held.runs.size() >= held.mostRuns) MergeRuns(held);
  }
  held.inChunks += people.size();
  held.chunks.push_back(std::move(people));
}

bool HoldsPeople(const HeldPeople& held) {
  return held.inChunks > 0 || !held.runs.empty();
}

void DropHeldPeople(HeldPeople& held) {
  held.runs.clear();
  held.chunks.clear();
  held.inChunks = 0;
}

void StartHeldStream(HeldPeople& held, HeldStream& stream) {
  stream.sources.clear();
  for (const auto& run : held.runs) stream.sources.push_back(RunSource(*run));
  for (const auto& chunk : held.chunks) stream.sources.push_back(ChunkSource(chunk));
  StartStream(stream, held.displayPath);
}

void NextHeld(HeldStream& stream) {
  const Later later{&stream.sources};
  stream.ended = stream.heap.empty();
  bool first = true;
  // The entries of the lowest person come off the heap oldest first.
  while (!stream.heap.empty()) {
    const std::size_t top = stream.heap.front();
    HeldSource& source = stream.sources[top];
    if (first) {
      stream.current = Current(source);
      first = false;
    } else if (ComparePeople(Current(source).person, stream.current.person) == 0) {
      MergeEntry(stream.current, Current(source));
    } else {
      break;
    }
    // The source's next person, or the heap's last source, takes the top and sinks to its place.
    ++source.at;
    TopMovedOn(stream.heap, !Fill(source, *stream.displayPath), later);
  }
}
