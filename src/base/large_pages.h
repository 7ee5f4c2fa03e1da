// Host memory in large pages for the compiler's own big tables (name indexes). A page fault on the
// hosts this runs on costs as much as compiling dozens of lines, so a table that a compile fills at
// random is better brought in a few large pages at a time than in hundreds of small ones.
#pragma once

#include <cstddef>
#include <new>

// Maps bytes (rounded up to whole large pages) at a large-page boundary, advised for large pages
// where the host allows; null when the host has no room.
void* MapLargePages(size_t bytes);
void UnmapLargePages(void* block, size_t bytes);

// Blocks of at least kLargePageMinimum bytes come from MapLargePages, smaller ones from the heap.
constexpr size_t kLargePageMinimum = size_t{256} << 10;

template <class T>
struct LargePageAllocator {
  using value_type = T;
  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) {}

  T* allocate(size_t n) {
    size_t bytes = n * sizeof(T);
    if (bytes < kLargePageMinimum) return static_cast<T*>(::operator new(bytes));
    void* block = MapLargePages(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t n) {
    size_t bytes = n * sizeof(T);
    if (bytes < kLargePageMinimum) {
      ::operator delete(block);
    } else {
      UnmapLargePages(block, bytes);
    }
  }
  template <class U>
  bool operator==(const LargePageAllocator<U>&) const {
    return true;
  }
};
