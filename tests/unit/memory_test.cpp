#include "base/memory.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#if defined(ORLC_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include "base/diagnostics.h"
#include "base/process_exit.h"

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEndProcessThrows(true);
    ResetDiagnostics();
  }
};

TEST_F(MemoryTest, BlocksAreAlignedZeroedAndInsideTheAddressWindow) {
  for (int size : {1, 7, 8, 100, 4096, 100000}) {
    auto* p = static_cast<uint8_t*>(MemAlloc(size));
    ASSERT_NE(p, nullptr);
    LoggerAddr a = AddrOf(p);
    EXPECT_GE(a, kFirstAddr);
    EXPECT_LT(a, kAddrLimit);
    EXPECT_EQ(a % 8, 0u);
    for (int i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size;
    EXPECT_EQ(HostPtr<uint8_t>(a), p);
    std::memset(p, 0xAB, static_cast<size_t>(size));
    MemFree(p);
  }
  // A reused block comes back cleared.
  auto* q = static_cast<uint8_t*>(MemAlloc(100));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], 0);
  MemFree(q);
}

// A record comes back zero-filled, even in a block that was used before, with its executor word set:
// its own or, for a record that begins with a head, the head's.
TEST_F(MemoryTest, NewRecordSetsOnlyTheExecutor) {
  struct Plain {
    uint32_t executor;
    uint32_t next;
    uint8_t bytes[6];
  };
  struct Head {
    uint32_t executor;
    uint32_t next;
  };
  struct Headed {
    Head head;
    int32_t value;
  };
  auto* used = static_cast<uint8_t*>(MemAlloc(sizeof(Plain)));
  std::memset(used, 0xAB, sizeof(Plain));
  MemFree(used);
  Plain* p = NewRecord<Plain>(77);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(AddrOf(p) % 8, 0u);
  EXPECT_EQ(MemBlockSize(p), static_cast<int32_t>(sizeof(Plain)));
  EXPECT_EQ(p->executor, 77u);
  EXPECT_EQ(p->next, 0u);
  for (uint8_t b : p->bytes) EXPECT_EQ(b, 0);
  Headed* h = NewRecord<Headed>(5);
  EXPECT_EQ(h->head.executor, 5u);
  EXPECT_EQ(h->head.next, 0u);
  EXPECT_EQ(h->value, 0);
}

TEST_F(MemoryTest, ZeroSizeGivesNullWithoutMessage) {
  EXPECT_EQ(MemAlloc(0), nullptr);
  EXPECT_EQ(gErrorCount, 0u);
}

TEST_F(MemoryTest, OversizeAndNegativeRequestsEndTheRun) {
  for (int32_t size : {kMaxAllocation + 1, -1, INT32_MIN}) {
    ResetDiagnostics();
    try {
      MemAlloc(size);
      FAIL() << "returned for " << size;
    } catch (const ProcessExit& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_STREQ(gMessageBuffer, "Out of memory.\r\n");
  }
}

TEST_F(MemoryTest, ReallocKeepsContentsAndSpansGrowInPlace) {
  auto* p = static_cast<char*>(MemAlloc(10));
  std::memcpy(p, "abcdefghi", 10);
  p = static_cast<char*>(MemRealloc(p, 5000));
  EXPECT_STREQ(p, "abcdefghi");
  EXPECT_EQ(p[4999], 0);
  MemFree(p);

  void* span = MemAllocSpan(64, 1 << 20);
  void* grown = MemRealloc(span, 1 << 20);
  EXPECT_EQ(span, grown);
  EXPECT_EQ(MemBlockSize(grown), 1 << 20);
}

// A large block keeps its bookkeeping beside the region: the bytes in front of it stay as they were,
// while its size, growth, shrinking, freeing and reuse behave as for any block.
TEST_F(MemoryTest, LargeBlocksKeepTheirSizeWithoutWritingInFrontOfThem) {
  auto* big = static_cast<uint8_t*>(MemAlloc(100000));
#if defined(ORLC_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(big - 8, 8);
#endif
  for (int i = 1; i <= 8; ++i) ASSERT_EQ(big[-i], 0) << i;
  EXPECT_EQ(MemBlockSize(big), 100000);
  big[99999] = 7;
  EXPECT_EQ(MemRealloc(big, 120000), big);  // within its capacity of 128 KiB
  EXPECT_EQ(MemBlockSize(big), 120000);
  EXPECT_EQ(big[99999], 7);
  EXPECT_EQ(MemRealloc(big, 50), big);
  EXPECT_EQ(MemRealloc(big, 100000), big);
  EXPECT_EQ(big[99999], 0);  // a shrunk block was cleared past its new end
  auto* moved = static_cast<uint8_t*>(MemRealloc(big, 200000));
  EXPECT_NE(moved, big);
  EXPECT_EQ(MemBlockSize(moved), 200000);
  MemFree(moved);
  auto* again = static_cast<uint8_t*>(MemAlloc(150000));
  EXPECT_EQ(again, moved);  // the freed block of the same capacity comes back, cleared
  EXPECT_EQ(MemBlockSize(again), 150000);
  for (int i = 0; i < 150000; ++i) ASSERT_EQ(again[i], 0) << i;
  MemFree(again);
}

// MemZero clears exactly the stretch it is given, whether it writes the bytes (a small stretch) or gives
// the whole pages of a large one back (their ends, off the page boundaries, written).
TEST_F(MemoryTest, MemZeroClearsExactlyItsStretch) {
  constexpr int32_t kSize = 3 << 20;
  auto* block = static_cast<uint8_t*>(MemAlloc(kSize));
  for (auto [from, length] : {std::pair{5, 100}, std::pair{4099, kSize - 4099 - 7}, std::pair{0, kSize}}) {
    std::memset(block, 0xA5, kSize);
    MemZero(block + from, static_cast<size_t>(length));
    for (int32_t i = 0; i < kSize; ++i) {
      bool inside = i >= from && i < from + length;
      ASSERT_EQ(block[i], inside ? 0 : 0xA5) << from << " " << length << " at " << i;
    }
  }
  MemFree(block);
}

#if defined(ORLC_ASAN)
// Reads or writes one byte as a program's misread offset would.
void Read(const uint8_t* p) {
  volatile uint8_t v = *static_cast<const volatile uint8_t*>(p);
  (void)v;
}
void Write(uint8_t* p) { *static_cast<volatile uint8_t*>(p) = 1; }

// Whether the page holding `p` is mapped with no access at all, so that touching it faults.
bool Closed(const void* p) {
  auto at = reinterpret_cast<uintptr_t>(p);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    uintptr_t from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &from, &to, perms) == 3 && at >= from &&
        at < to)
      return std::strcmp(perms, "---p") == 0;
  }
  return false;
}

// The sanitizer build catches an overrun anywhere in the region: the tail of a block's capacity, the gap
// after it and the memory above the heap top, near it (poisoned) and far beyond it up to the region's
// end (closed), where a misread value used as an offset lands; before and after the heap starts afresh,
// and for a block far larger than the stretch opened ahead of the heap.
TEST_F(MemoryTest, EverythingPastABlockIsPoisoned) {
  for (int round = 0; round < 2; ++round) {
    MemResetHeapForTests();
    auto* small = static_cast<uint8_t*>(MemAlloc(20));
    EXPECT_FALSE(__asan_address_is_poisoned(small + 19));
    EXPECT_TRUE(__asan_address_is_poisoned(small + 24));  // the rest of its 32-byte capacity
    EXPECT_TRUE(__asan_address_is_poisoned(small + 32));  // the gap after it
    auto* huge = static_cast<uint8_t*>(MemAlloc(100 << 20));
    EXPECT_FALSE(__asan_address_is_poisoned(huge + (100 << 20) - 1));
    EXPECT_TRUE(__asan_address_is_poisoned(huge + (100 << 20)));
    EXPECT_TRUE(__asan_address_is_poisoned(huge + (128 << 20)));  // past its capacity, above the top
    EXPECT_TRUE(__asan_address_is_poisoned(huge + (128 << 20) + (1 << 20)));
    // Far above the top, which lies just past huge's 128 MiB, and near the region's end: small is the
    // heap's first block, and the region ends 1 GiB past its start, some 1 MiB below small.
    uint8_t* top = huge + (128 << 20);
    for (uint8_t* far : {top + (65 << 20), top + (400 << 20), small + (1016 << 20), small + (1021 << 20)})
      EXPECT_TRUE(__asan_address_is_poisoned(far) || Closed(far)) << round << " " << far - top;
    if (round == 1) {
      // Touching such a byte stops the process with the sanitizer's report.
      EXPECT_DEATH(Read(top + (65 << 20)), "ERROR: AddressSanitizer");
      EXPECT_DEATH(Write(small + (1016 << 20)), "ERROR: AddressSanitizer");
    }
    MemFree(huge);
    MemFree(small);
  }
  MemResetHeapForTests();
}
#endif

TEST_F(MemoryTest, FailedReallocIsAnOrdinaryErrorButFailedGrowthIsFatal) {
  void* p = MemAlloc(16);
  EXPECT_EQ(MemRealloc(p, -5), nullptr);
  EXPECT_EQ(gErrorCount, 1u);
  EXPECT_THROW(MemGrow(p, kMaxAllocation + 1), ProcessExit);
}

TEST_F(MemoryTest, LargestFreeBlockIsCappedAndDeterministic) {
  EXPECT_EQ(LargestFreeBlock(), kLargestFreeBlockCap);
}

TEST_F(MemoryTest, StaticSegmentLiesBelowTheHeap) {
  auto* s = static_cast<uint32_t*>(StaticAlloc(12));
  auto* h = MemAlloc(4);
  EXPECT_LT(AddrOf(s), AddrOf(h));
  EXPECT_GE(AddrOf(s), kFirstAddr);
  EXPECT_EQ(s[0] | s[1] | s[2], 0u);
}

}  // namespace
