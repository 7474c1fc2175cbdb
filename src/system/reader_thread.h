// A thread that reads a file ahead, from its start in order, into a small ring of buffers, so that
// the kernel's copy of the next part runs on another processor while the caller works on the last.
// The caller takes the buffers one after another; the thread waits whenever every buffer is full
// and not yet given back. It never stops the run: a failed read is handed over with its buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "system/files.h"
#include "system/stop.h"

struct ReaderThreadState;  // the thread, its lock and its buffers

// Owns the thread: going out of scope, a stop included, ends and joins it.
struct ReaderThread {
  std::unique_ptr<ReaderThreadState> state;
  ReaderThread();
  ReaderThread(ReaderThread&&) noexcept;
  ReaderThread& operator=(ReaderThread&&) noexcept;
  ~ReaderThread();
};

// One part of the file, as read.
struct FilledBuffer {
  // Its first byte. The room before it is the caller's to write in: for the ring's first part room
  // of its own, for the others the end of the part before, which the caller still holds.
  char* data = nullptr;
  std::size_t length = 0;                  // 0 at the end of the file
  std::uint64_t offset = 0;                // where in the file data[0] lies
  SystemError error = SystemError::kNone;  // the read failed: nothing after it comes
};

// Starts reading the first `size` bytes of the file in parts of `partSize` bytes into a ring of
// `count` buffers (at least 2), each with `roomBefore` bytes (at most partSize) before its part
// for the caller. The thread reads through a descriptor of its own. Nothing is started and what
// failed is returned when the thread, its descriptor or its buffers cannot be had.
[[nodiscard]] SystemError StartReaderThread(ReaderThread& reader, const OpenFile& file,
                                            std::uint64_t size, std::size_t partSize,
                                            std::size_t count, std::size_t roomBefore);

// True while a thread was started and not yet ended.
bool ReaderThreadRunning(const ReaderThread& reader);

// The next part, waiting for it; every buffer taken before the one the previous call returned is
// given back, so that one stays as it is until the next call. A part of length 0 is the end: the
// previous one stays.
FilledBuffer NextFilledBuffer(ReaderThread& reader);

// Ends and joins the thread and frees its buffers; nothing when none runs.
void EndReaderThread(ReaderThread& reader);
