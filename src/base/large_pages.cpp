#include "base/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr uintptr_t kLargePage = uintptr_t{1} << 21;

size_t RoundedToLargePages(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* MapLargePages(size_t bytes) {
  size_t size = RoundedToLargePages(bytes);
  // Map one large page more than asked and give back the ends, so that the block starts on a boundary.
  void* p = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<uintptr_t>(p);
  uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > start) munmap(p, aligned - start);
  size_t tail = start + size + kLargePage - (aligned + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
#if defined(MADV_HUGEPAGE)
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void UnmapLargePages(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, RoundedToLargePages(bytes));
}
