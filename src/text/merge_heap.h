// The merge of sorted streams: a heap of the streams' numbers, the stream whose current item comes
// first on top. `later(a, b)` is true when stream a's current item comes after stream b's; the
// caller keeps the streams and their current items.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Moves the heap's entry at `place` down to where neither of its children should come before it.
template <typename Later>
void SiftDown(std::vector<std::size_t>& heap, std::size_t place, const Later& later) {
  const std::size_t size = heap.size();
  for (;;) {
    std::size_t first = place;
    const std::size_t left = 2 * place + 1;
    if (left < size && later(heap[first], heap[left])) first = left;
    if (left + 1 < size && later(heap[first], heap[left + 1])) first = left + 1;
    if (first == place) return;
    std::swap(heap[place], heap[first]);
    place = first;
  }
}

// Orders the heap, which holds the numbers of the streams that have a current item.
template <typename Later>
void StartMergeHeap(std::vector<std::size_t>& heap, const Later& later) {
  for (std::size_t place = heap.size() / 2; place-- > 0;) SiftDown(heap, place, later);
}

// After the top stream moved to its next item, or ended (then the heap's last stream takes the
// top): the top sinks to its place.
template <typename Later>
void TopMovedOn(std::vector<std::size_t>& heap, bool ended, const Later& later) {
  if (ended) {
    heap.front() = heap.back();
    heap.pop_back();
  }
  SiftDown(heap, 0, later);
}
