// The region allocator behind MemAlloc.
//
// Blocks come in power-of-two capacities with an 8-byte header in front; freed blocks go to a list per
// capacity and are reused first, otherwise the heap top moves up. Free memory is always zero (a block is
// cleared when it is freed or shrunk), so every block is handed out zero-filled and every run prints
// the same. In the sanitizer build each block is followed by a poisoned gap, and the unused tail of its
// capacity is poisoned too, so an overrun inside the region is caught; so is any access above the heap
// top (see PoisonAhead).
#include "base/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "base/diagnostics.h"
#include "base/large_pages.h"
#include "base/memory_test_hooks.h"

#if defined(ORLC_ASAN)
#include <sanitizer/asan_interface.h>
#define ORLC_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ORLC_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
constexpr uint32_t kRedZone = 32;
#else
#define ORLC_POISON(p, n) ((void)(p), (void)(n))
#define ORLC_UNPOISON(p, n) ((void)(p), (void)(n))
constexpr uint32_t kRedZone = 0;
#endif

void* gMemoryReserve = nullptr;
uint8_t* gRegionBase = nullptr;

namespace {

struct BlockHeader {
  uint32_t sizeClass;  // capacity is 1 << sizeClass; 0 marks a free or foreign block
  int32_t size;        // requested size
};
static_assert(sizeof(BlockHeader) == 8);

constexpr uint32_t kMinClass = 4;   // 16 bytes
constexpr uint32_t kMaxClass = 29;  // 512 MiB, above any single request
constexpr uint32_t kHeapStart = kFirstAddr + kStaticSegmentSize;

uint32_t gStaticTop = kFirstAddr;
uint32_t gHeapTop = kHeapStart;
// In the sanitizer build every byte above the heap top stops the process when it is read or written.
// Poisoning the whole gigabyte at start-up would cost every process 128 MiB of shadow writes, more than
// most of its tests; instead the region above the heap is reserved inaccessible at start-up (one call,
// no page touched), and as the heap grows a stretch ahead of its top is opened and poisoned at once.
// An overrun near the top reads poison ("use-after-poison"); one far above it, where a misread value
// used as an offset lands, faults on the closed pages, which the sanitizer reports as a SEGV.
[[maybe_unused]] constexpr uint64_t kPoisonStretch = uint64_t{64} << 20;
[[maybe_unused]] constexpr uint64_t kOpenStep = uint64_t{2} << 20;  // a large page
[[maybe_unused]] uint64_t gPoisonedTo = kHeapStart;  // opened and poisoned up to here; closed above
LoggerAddr gFreeLists[kMaxClass + 1];  // head of each list; the link sits in the block's first word
int64_t gAllocationCount = 0;
// Blocks of 64 KiB and more keep their header here rather than in front of them, keyed by the block's
// address: a data table's memory is laid out at compile time but written only when the logger runs, and
// a header in front of it would bring in a whole large page of the region for eight bytes.
constexpr uint32_t kSideHeaderClass = 16;
std::unordered_map<LoggerAddr, BlockHeader> gSideHeaders;
int64_t gFailingAllocation = 0;  // the number of the allocation that fails; 0 for none

// Pages of the region become real in large pages where the host allows: the heap only grows upward, so
// a compile touches few more bytes than in small pages, and a large program takes hundreds of times
// fewer page faults, which cost more than the compiling of the bytes they bring.
uint8_t* Reserve() {
  auto* base = static_cast<uint8_t*>(MapLargePages(kRegionSize));
  if (base == nullptr) {
    std::fputs("Unable to reserve the logger address space.\n", stderr);
    std::exit(1);
  }
#if defined(ORLC_ASAN)
  mprotect(base + kHeapStart, kRegionSize - kHeapStart, PROT_NONE);
#endif
  return base;
}

uint32_t ClassFor(uint64_t size) {
  uint32_t c = kMinClass;
  while ((uint64_t{1} << c) < size) ++c;
  return c;
}

// The header kept beside the region for the block whose own header bytes are zero, or those bytes
// when it has none there (a free or foreign block).
[[gnu::noinline, gnu::cold]] BlockHeader* SideHeaderOr(BlockHeader* h, const void* block) {
  if (!InRegion(block)) return h;
  auto side = gSideHeaders.find(static_cast<LoggerAddr>(static_cast<const uint8_t*>(block) - gRegionBase));
  if (side == gSideHeaders.end()) return h;
  ORLC_POISON(h, sizeof *h);
  return &side->second;
}

[[gnu::noinline]] BlockHeader* NewSideHeader(const uint8_t* block) {
  return &gSideHeaders[static_cast<LoggerAddr>(block - gRegionBase)];
}

// The header of a block: the eight bytes in front of it, unless they were never written and the block
// keeps its header beside the region.
inline BlockHeader* HeaderOf(const void* block) {
  auto* h = reinterpret_cast<BlockHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(block)) - 8);
  ORLC_UNPOISON(h, sizeof *h);
  if (h->sizeClass != 0 || gSideHeaders.empty()) return h;
  return SideHeaderOr(h, block);
}
void PoisonHeader(BlockHeader* h) {
  if (InRegion(h)) ORLC_POISON(h, sizeof *h);
}

uint32_t RoundUp8(uint32_t n) { return (n + 7u) & ~7u; }

// Opens the closed region from where it was closed up to `top` and a stretch beyond it (to a large
// page's end, no further than the region's end) and poisons what it opens, so that the heap grows into
// poisoned memory and everything above stays closed.
void PoisonAhead([[maybe_unused]] uint64_t top) {
#if defined(ORLC_ASAN)
  if (top <= gPoisonedTo) return;
  uint64_t to = std::min<uint64_t>((top + kPoisonStretch + kOpenStep - 1) & ~(kOpenStep - 1), kRegionSize);
  ORLC_POISON(gRegionBase + gPoisonedTo, to - gPoisonedTo);
  mprotect(gRegionBase + gPoisonedTo, to - gPoisonedTo, PROT_READ | PROT_WRITE);
  gPoisonedTo = to;
#endif
}

// Marks the live part of a block usable and the rest of its capacity poisoned.
void ShapeBlock(uint8_t* block, uint32_t sizeClass, int32_t size) {
  uint32_t cap = 1u << sizeClass;
  ORLC_UNPOISON(block, static_cast<uint32_t>(size));
  ORLC_POISON(block + RoundUp8(static_cast<uint32_t>(size)), cap - RoundUp8(static_cast<uint32_t>(size)));
  (void)cap;
}

[[noreturn]] void OutOfMemory() {
  ReportError("Out of memory.");
  CompileFailedExit();
}

// Returns null when the region cannot hold the block.
void* TryAlloc(uint64_t size, uint64_t capacity) {
  RegionBase();
  if (++gAllocationCount == gFailingAllocation) return nullptr;
  uint32_t c = ClassFor(std::max<uint64_t>(capacity, size));
  if (c > kMaxClass) return nullptr;
  uint8_t* block;
  if (gFreeLists[c] != 0) {
    block = gRegionBase + gFreeLists[c];
    ORLC_UNPOISON(block, 4);
    gFreeLists[c] = LoadAt<LoggerAddr>(block);
    StoreAt<LoggerAddr>(block, 0);
  } else {
    uint64_t need = 8 + (uint64_t{1} << c) + kRedZone;
    if (gHeapTop + need > kRegionSize) return nullptr;
    PoisonAhead(gHeapTop + need);
    block = gRegionBase + gHeapTop + 8;
    gHeapTop += static_cast<uint32_t>(need);
  }
  BlockHeader* h;
  if (c >= kSideHeaderClass) {
    h = NewSideHeader(block);
  } else {
    h = reinterpret_cast<BlockHeader*>(block - 8);
    ORLC_UNPOISON(h, sizeof *h);
  }
  h->sizeClass = c;
  h->size = static_cast<int32_t>(size);
  PoisonHeader(h);
  ShapeBlock(block, c, static_cast<int32_t>(size));
  return block;
}

}  // namespace

uint8_t* ReserveRegion() {
  if (gRegionBase == nullptr) gRegionBase = Reserve();
  return gRegionBase;
}

bool InRegion(const void* p) {
  auto* b = static_cast<const uint8_t*>(p);
  return gRegionBase != nullptr && b >= gRegionBase && b < gRegionBase + kRegionSize;
}

void* StaticAlloc(uint32_t size) {
  RegionBase();
  uint32_t at = RoundUp8(gStaticTop);
  if (static_cast<uint64_t>(at) + size > kFirstAddr + kStaticSegmentSize) {
    std::fputs("The static segment of the logger address space is full.\n", stderr);
    std::abort();
  }
  gStaticTop = at + size;
  return gRegionBase + at;
}

void* MemAlloc(int32_t size) {
  if (size == 0) return nullptr;
  if (size < 0 || size > kMaxAllocation) OutOfMemory();
  MemoryLogAllocation(size);
  void* p = TryAlloc(static_cast<uint64_t>(size), static_cast<uint64_t>(size));
  if (p == nullptr) OutOfMemory();
  return p;
}

void* MemTryAlloc(int32_t size) {
  if (size <= 0 || size > kMaxAllocation) return nullptr;
  return TryAlloc(static_cast<uint64_t>(size), static_cast<uint64_t>(size));
}

void* MemAllocSpan(int32_t size, int32_t capacity) {
  if (size < 0 || size > kMaxAllocation || capacity < size) OutOfMemory();
  void* p = TryAlloc(static_cast<uint64_t>(size), static_cast<uint64_t>(std::max(capacity, 1)));
  if (p == nullptr) OutOfMemory();
  return p;
}

int32_t MemBlockSize(const void* block) {
  if (block == nullptr) return 0;
  BlockHeader* h = HeaderOf(block);
  int32_t s = h->size;
  PoisonHeader(h);
  return s;
}

void MemFree(void* block) {
  if (block == nullptr || !InRegion(block)) return;
  auto* b = static_cast<uint8_t*>(block);
  if (static_cast<uint32_t>(b - gRegionBase) < kHeapStart) return;  // the static segment is never freed
  BlockHeader* h = HeaderOf(block);
  uint32_t c = h->sizeClass;
  if (c < kMinClass || c > kMaxClass) {
    PoisonHeader(h);
    return;
  }
  std::memset(b, 0, static_cast<uint32_t>(h->size));
  h->size = 0;
  PoisonHeader(h);
  ORLC_POISON(b, 1u << c);
  ORLC_UNPOISON(b, 4);
  StoreAt<LoggerAddr>(b, gFreeLists[c]);
  ORLC_POISON(b, 4);
  gFreeLists[c] = static_cast<LoggerAddr>(b - gRegionBase);
}

void MemZero(void* at, size_t size) {
  // Below this the pages are as likely touched already, and a write costs less than the system call.
  constexpr size_t kGiveBackFrom = size_t{1} << 20;
  static const auto kPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  auto begin = reinterpret_cast<uintptr_t>(at);
  uintptr_t end = begin + size;
  uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  uintptr_t last = end & ~(kPage - 1);
  // The region is private anonymous memory: a page given back reads as zeros at its next touch.
  if (size < kGiveBackFrom || !InRegion(at) ||
      madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
    std::memset(at, 0, size);
    return;
  }
  std::memset(at, 0, first - begin);
  std::memset(reinterpret_cast<void*>(last), 0, end - last);
}

static void* Resize(void* block, int32_t size, bool fatal) {
  if (block == nullptr) return size == 0 ? nullptr : (fatal ? MemAlloc(size) : MemRealloc(nullptr, size));
  if (size <= 0 || size > kMaxAllocation) {
    if (size == 0) {
      MemFree(block);
      return nullptr;
    }
    if (fatal) OutOfMemory();
    ReportError("Out of memory.");
    return nullptr;
  }
  auto* b = static_cast<uint8_t*>(block);
  BlockHeader* h = HeaderOf(block);
  uint32_t c = h->sizeClass;
  int32_t old = h->size;
  if (static_cast<uint64_t>(size) <= (uint64_t{1} << c)) {
    if (size < old) std::memset(b + size, 0, static_cast<uint32_t>(old - size));
    h->size = size;
    PoisonHeader(h);
    ShapeBlock(b, c, size);
    return block;
  }
  PoisonHeader(h);
  void* fresh = TryAlloc(static_cast<uint64_t>(size), static_cast<uint64_t>(size));
  if (fresh == nullptr) {
    if (fatal) OutOfMemory();
    ReportError("Out of memory.");
    return nullptr;
  }
  std::memcpy(fresh, block, static_cast<uint32_t>(old));
  MemFree(block);
  return fresh;
}

void* MemRealloc(void* block, int32_t size) {
  if (block == nullptr) {
    if (size == 0) return nullptr;
    if (size < 0 || size > kMaxAllocation) {
      ReportError("Out of memory.");
      return nullptr;
    }
    void* p = TryAlloc(static_cast<uint64_t>(size), static_cast<uint64_t>(size));
    if (p == nullptr) ReportError("Out of memory.");
    return p;
  }
  return Resize(block, size, false);
}

void* MemGrow(void* block, int32_t size) { return Resize(block, size, true); }

int32_t LargestFreeBlock() {
  RegionBase();
  uint64_t room = kRegionSize - gHeapTop;
  uint64_t best = room > 8 + kRedZone ? room - 8 - kRedZone : 0;
  for (uint32_t c = kMaxClass; c >= kMinClass; --c) {
    if (gFreeLists[c] != 0) {
      best = std::max<uint64_t>(best, uint64_t{1} << c);
      break;
    }
  }
  return static_cast<int32_t>(std::min<uint64_t>(best, kLargestFreeBlockCap));
}

int64_t MemAllocationCount() { return gAllocationCount; }

void MemFailAllocationForTests(int64_t n) { gFailingAllocation = n > 0 ? gAllocationCount + n : 0; }

void MemResetHeapForTests() {
  RegionBase();
  ORLC_UNPOISON(gRegionBase + kHeapStart, gHeapTop - kHeapStart);
  madvise(gRegionBase + kHeapStart, gHeapTop - kHeapStart, MADV_DONTNEED);
#if defined(ORLC_ASAN)
  ORLC_POISON(gRegionBase + kHeapStart, gPoisonedTo - kHeapStart);
#endif
  gHeapTop = kHeapStart;
  for (auto& f : gFreeLists) f = 0;
  gSideHeaders.clear();
}
