// The logger address space.
//
// The firmware keeps its work in 32-bit words, and many of those words hold addresses. To keep every
// record's exact layout on a 64-bit host, all compile-time storage lives in one region reserved at
// start-up, and an address stored in a word is a `LoggerAddr`: an offset into that region.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

using LoggerAddr = uint32_t;

// Offsets handed out lie in [kFirstAddr, kAddrLimit): never 0 (null), never a small code, never at or
// above 2 GiB (words pass through signed comparisons), never 0xFFFFFFFF (a handler's "stop" result).
constexpr LoggerAddr kFirstAddr = 0x10000;
constexpr LoggerAddr kAddrLimit = 0x7FFF0000;
// The region reserved: address space only, pages become real when touched.
constexpr uint32_t kRegionSize = 0x40000000;  // 1 GiB
// Static segment: firmware statics whose addresses land in words. Laid out by `StaticAlloc`.
constexpr uint32_t kStaticSegmentSize = 0x00100000;  // 1 MiB
// The largest single request `MemAlloc` accepts.
constexpr int32_t kMaxAllocation = 134217728;  // 128 MiB
// `LargestFreeBlock` never answers more than this.
constexpr int32_t kLargestFreeBlockCap = 4194303;

// Base of the region, null until it is reserved; reserves it on first use. Every address conversion
// goes through here, so the test of a reserved region is inline.
extern uint8_t* gRegionBase;
uint8_t* ReserveRegion();
inline uint8_t* RegionBase() { return gRegionBase != nullptr ? gRegionBase : ReserveRegion(); }

template <typename T = void>
inline T* HostPtr(LoggerAddr addr) {
  return addr == 0 ? nullptr : reinterpret_cast<T*>(RegionBase() + addr);
}
inline LoggerAddr AddrOf(const void* p) {
  return p == nullptr ? 0 : static_cast<LoggerAddr>(static_cast<const uint8_t*>(p) - RegionBase());
}
// True when `p` points into the region.
bool InRegion(const void* p);

// Static segment: a permanent, zero-filled, 8-aligned block for a firmware static. Never freed.
void* StaticAlloc(uint32_t size);

// Allocates `size` bytes, 8-aligned and zero-filled. Size 0 gives null. A negative size, one over
// 128 MiB or an exhausted region reports "Out of memory." and ends the run as failed.
void* MemAlloc(int32_t size);
// As `MemAlloc`, but a request that cannot be met now answers null and reports nothing: for the run-time
// side, which waits for memory to come free rather than end. Size 0, a negative size and one over
// 128 MiB answer null too.
void* MemTryAlloc(int32_t size);
// Grows or shrinks a block; a null block allocates. Growth stays in place where the block's capacity
// allows. On failure reports "Out of memory." and returns null; the run goes on.
void* MemRealloc(void* block, int32_t size);
// As `MemRealloc`, but a failure ends the run as `MemAlloc` does (for growing tables, which would
// otherwise write through null).
void* MemGrow(void* block, int32_t size);
// Allocates a block that can grow in place up to `capacity` bytes and never moves: for tables whose
// element addresses escape into words.
void* MemAllocSpan(int32_t size, int32_t capacity);
void MemFree(void* block);

// A new record of the given layout, zero-filled as every block is, with its executor word set: the
// record's own `executor`, or its head's when the record begins with a `head`.
template <typename Record>
Record* NewRecord(uint32_t executor) {
  auto* r = static_cast<Record*>(MemAlloc(static_cast<int32_t>(sizeof(Record))));
  if constexpr (requires { r->head.executor; })
    r->head.executor = executor;
  else
    r->executor = executor;
  return r;
}
// Requested size of a live block.
int32_t MemBlockSize(const void* block);
// Zeroes `size` bytes of the region. The whole pages of a large stretch are given back instead, so that
// they read as zeros again without being touched: a data area of 128 MiB is cleared without bringing in
// its pages.
void MemZero(void* at, size_t size);

// Size of the largest block that could be allocated now, at most 4194303 bytes. Answered from the
// region, so automatic table sizes are the same on every machine.
int32_t LargestFreeBlock();

// Test support: forget every block and start the heap afresh (the static segment stays).
void MemResetHeapForTests();

// A 16384-byte block allocated before pass 1 and released before the free memory is measured.
extern void* gMemoryReserve;

// Little-endian word access at any 4-byte offset (8-byte values sit at 4-byte offsets).
template <typename T>
inline T LoadAt(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
inline void StoreAt(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
