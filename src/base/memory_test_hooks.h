// Test support for the region allocator: making one chosen allocation fail, so that a test can walk a
// compile through the failure of every allocation it makes.
#pragma once

#include <cstdint>

// The region allocations made so far in the process.
int64_t MemAllocationCount();
// The `n`-th region allocation from now fails as it would in an exhausted region; n = 0 takes the
// request back. Only that one fails: the allocations after it succeed again.
void MemFailAllocationForTests(int64_t n);
