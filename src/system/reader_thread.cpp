#include "system/reader_thread.h"

#include <fcntl.h>
#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Parts begin on a page, where the kernel copies fastest.
constexpr std::size_t kAlignment = 4096;

struct Part {
  std::size_t length = 0;
  std::uint64_t offset = 0;
  SystemError error = SystemError::kNone;
};

}  // namespace

struct ReaderThreadState {
  OpenFile file;  // a descriptor of the thread's own, so that the caller's may go first
  std::uint64_t size = 0;
  std::size_t partSize = 0;
  std::size_t roomBefore = 0;
  // The room, then the parts one after another, so that a part's room is the end of the part
  // before it, and only the first part has room of its own.
  std::unique_ptr<char[]> memory;  // not filled in: a page of the room is touched only when used
  char* first = nullptr;           // the first part, aligned
  std::vector<Part> parts;
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  // Counted from the file's start: parts filled by the thread, taken by the caller, given back.
  std::uint64_t filled = 0;
  std::uint64_t taken = 0;
  std::uint64_t givenBack = 0;
  bool done = false;      // the thread filled its last part
  bool stopping = false;  // the caller ends the thread early

  char* PartData(std::uint64_t number) {
    return first + static_cast<std::size_t>(number % parts.size()) * partSize;
  }
};

namespace {

void ReadAhead(ReaderThreadState& state) {
  std::uint64_t offset = 0;
  for (std::uint64_t number = 0; offset < state.size; ++number) {
    {
      std::unique_lock<std::mutex> held(state.lock);
      state.changed.wait(
          held, [&] { return state.stopping || number < state.givenBack + state.parts.size(); });
      if (state.stopping) break;
    }
    const std::uint64_t left = state.size - offset;
    const std::size_t wanted =
        left < state.partSize ? static_cast<std::size_t>(left) : state.partSize;
    Part part;
    part.offset = offset;
    part.error = ReadFull(state.file, state.PartData(number), wanted, offset, part.length);
    {
      const std::lock_guard<std::mutex> held(state.lock);
      state.parts[static_cast<std::size_t>(number % state.parts.size())] = part;
      state.filled = number + 1;
    }
    state.changed.notify_all();
    // A failure or a file that ended early (it was cut while read) ends the reading.
    if (part.error != SystemError::kNone || part.length < wanted) break;
    offset += wanted;
  }
  {
    const std::lock_guard<std::mutex> held(state.lock);
    state.done = true;
  }
  state.changed.notify_all();
}

}  // namespace

ReaderThread::ReaderThread() = default;
ReaderThread::ReaderThread(ReaderThread&&) noexcept = default;
ReaderThread& ReaderThread::operator=(ReaderThread&& other) noexcept {
  EndReaderThread(*this);
  state = std::move(other.state);
  return *this;
}
ReaderThread::~ReaderThread() {
  EndReaderThread(*this);
}

SystemError StartReaderThread(ReaderThread& reader, const OpenFile& file, std::uint64_t size,
                              std::size_t partSize, std::size_t count, std::size_t roomBefore) {
  EndReaderThread(reader);
  try {
    auto state = std::make_unique<ReaderThreadState>();
    state->file = OpenFile(fcntl(file.fd, F_DUPFD_CLOEXEC, 0));
    if (state->file.fd < 0) return SystemErrorOfErrno(errno);
    state->size = size;
    state->partSize = partSize;
    state->roomBefore = roomBefore;
    state->parts.resize(count < 2 ? 2 : count);
    state->memory.reset(new char[roomBefore + state->parts.size() * partSize + kAlignment]);
    const auto base = reinterpret_cast<std::uintptr_t>(state->memory.get() + roomBefore);
    state->first = state->memory.get() + roomBefore + (kAlignment - base % kAlignment) % kAlignment;
    // The thread takes no signal: they stay the main thread's, as without it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    ReaderThreadState& started = *state;
    try {
      state->thread = std::thread([&started] { ReadAhead(started); });
    } catch (const std::system_error&) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      return SystemError::kOutOfMemory;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    reader.state = std::move(state);
  } catch (const std::bad_alloc&) {
    return SystemError::kOutOfMemory;
  }
  return SystemError::kNone;
}

bool ReaderThreadRunning(const ReaderThread& reader) {
  return reader.state != nullptr;
}

FilledBuffer NextFilledBuffer(ReaderThread& reader) {
  ReaderThreadState& state = *reader.state;
  FilledBuffer buffer;
  {
    std::unique_lock<std::mutex> held(state.lock);
    if (state.taken > 0) state.givenBack = state.taken - 1;
    state.changed.notify_all();
    state.changed.wait(held, [&] { return state.filled > state.taken || state.done; });
    if (state.filled == state.taken) return buffer;  // the end
    const Part& part = state.parts[static_cast<std::size_t>(state.taken % state.parts.size())];
    buffer.data = state.PartData(state.taken);
    buffer.length = part.length;
    buffer.offset = part.offset;
    buffer.error = part.error;
    ++state.taken;
  }
  return buffer;
}

void EndReaderThread(ReaderThread& reader) {
  if (reader.state == nullptr) return;
  ReaderThreadState& state = *reader.state;
  {
    const std::lock_guard<std::mutex> held(state.lock);
    state.stopping = true;
  }
  state.changed.notify_all();
  state.thread.join();
  reader.state.reset();
}
