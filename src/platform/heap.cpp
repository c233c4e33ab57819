#include "platform/heap.h"

#include <cstdlib>

static long fail_countdown = 0;  // allocations left before the one that fails; 0 = off
static bool fail_repeat = false; // once failing, keep failing
static bool failing = false;
static long allocations = 0;
static long live_blocks = 0;

void HeapFault() {}

void *HeapAlloc(size_t size) {
  ++allocations;
  if (failing) {
    HeapFault();
    return nullptr;
  }
  if (fail_countdown > 0 && --fail_countdown == 0) {
    failing = fail_repeat;
    HeapFault();
    return nullptr;
  }
  void *block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++live_blocks;
  return block;
}

void HeapFree(void *block) {
  if (block == nullptr) return;
  --live_blocks;
  std::free(block);
}

void HeapFailAt(long n) {
  fail_countdown = n;
  fail_repeat = false;
  failing = false;
}

void HeapFailFrom(long n) {
  fail_countdown = n;
  fail_repeat = true;
  failing = false;
}

void HeapFailNever() {
  fail_countdown = 0;
  fail_repeat = false;
  failing = false;
}

void HeapResetCounts() {
  allocations = 0;
  live_blocks = 0;
}

long HeapAllocations() { return allocations; }
long HeapLiveBlocks() { return live_blocks; }
