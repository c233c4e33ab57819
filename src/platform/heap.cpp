// The heap over the C library's allocator, with counts for the tests and the
// failure switch; blocks of a megabyte and more are mapped on large pages
// here, so that fresh memory costs one page fault per large page.
#include "platform/heap.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <sys/mman.h>

// The author's check allocates from several threads at once, so the counts
// are atomic and the failure switch is read under a lock, taken only while
// the switch is set: an allocation costs two counts when it is off.
static std::atomic<long> allocations{0};
static std::atomic<long> live_blocks{0};
static std::atomic<bool> switch_set{false};
static std::mutex switch_lock;
static long fail_countdown = 0;  // allocations left before the one that fails; 0 = off
static bool fail_repeat = false; // once failing, keep failing
static bool failing = false;

void HeapFault() {}

// The host's large page: 2 MiB on x86-64 and on arm64 with 4 KiB pages.
static const size_t HUGE_PAGE = size_t{2} << 20;
// Blocks from this size on are worth a large page even when their last one
// is only half filled.
static const size_t LARGE_BLOCK = HUGE_PAGE / 2;

size_t HeapBlockSize(size_t size) {
  if (size < LARGE_BLOCK || size > SIZE_MAX - HUGE_PAGE) return size;
  return (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
}

#if defined(__SANITIZE_ADDRESS__)
#define KOVEX_HEAP_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVEX_HEAP_CHECKED 1
#endif
#endif

// Fresh memory costs a page fault for each page first touched, several
// microseconds each on a virtual machine: a block of whole large pages,
// aligned to one, takes one fault for 512 small pages where the host grants
// large ones (without them the advice is refused and the block stays one of
// small pages). Untouched pages cost nothing either way; a touched large
// page counts whole.
#if defined(KOVEX_HEAP_CHECKED)
// The checker must see every block as the allocator's: an aligned block from
// it, for which the address space spent on the alignment does not matter.
static void *LargeBlock(size_t size) {
  void *block = std::aligned_alloc(HUGE_PAGE, size);
  if (block != nullptr) madvise(block, size, MADV_HUGEPAGE);
  return block;
}
static bool FreeLargeBlock(void *) { return false; }
#else
// Mapped here rather than by the allocator, which would spend a large page
// of address space on each block's alignment (and fail sooner under a limit).
// The live ones are few (each holds megabytes): a short table tells them
// apart from the allocator's blocks when they are freed.
struct LargeMapping {
  void *block;
  size_t size;
};
static LargeMapping large_blocks[64];
static std::mutex large_blocks_lock;  // the table is shared by every thread

static void *MapAligned(size_t size) {
  void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  // The kernel aligns a mapping of whole large pages where it backs them.
  if (reinterpret_cast<uintptr_t>(mapped) % HUGE_PAGE == 0) return mapped;
  munmap(mapped, size);
  if (size > SIZE_MAX - HUGE_PAGE) return nullptr;
  auto *wider = static_cast<char *>(
      mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (wider == MAP_FAILED) return nullptr;
  size_t head = (HUGE_PAGE - reinterpret_cast<uintptr_t>(wider) % HUGE_PAGE) % HUGE_PAGE;
  if (head > 0) munmap(wider, head);
  munmap(wider + head + size, HUGE_PAGE - head);
  return wider + head;
}

static void *LargeBlock(size_t size) {
  std::lock_guard<std::mutex> hold(large_blocks_lock);
  LargeMapping *free_entry = nullptr;
  for (LargeMapping &entry : large_blocks)
    if (entry.block == nullptr) {
      free_entry = &entry;
      break;
    }
  void *block = free_entry != nullptr ? MapAligned(size) : nullptr;
  // Under a tight address-space limit (or with the table full) the
  // allocator's block may still do.
  if (block == nullptr) return std::malloc(size);
  madvise(block, size, MADV_HUGEPAGE);
  *free_entry = LargeMapping{block, size};
  return block;
}

static bool FreeLargeBlock(void *block) {
  if (reinterpret_cast<uintptr_t>(block) % HUGE_PAGE != 0) return false;
  std::lock_guard<std::mutex> hold(large_blocks_lock);
  for (LargeMapping &entry : large_blocks)
    if (entry.block == block) {
      munmap(block, entry.size);
      entry = LargeMapping{nullptr, 0};
      return true;
    }
  return false;
}
#endif

// True when the switch makes this allocation fail.
static bool SwitchFails() {
  if (!switch_set.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> hold(switch_lock);
  if (failing) return true;
  if (fail_countdown > 0 && --fail_countdown == 0) {
    failing = fail_repeat;
    return true;
  }
  return false;
}

void *HeapAlloc(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (SwitchFails()) {
    HeapFault();
    return nullptr;
  }
  void *block = size >= HUGE_PAGE && size % HUGE_PAGE == 0 ? LargeBlock(size) : std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) live_blocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void HeapFree(void *block) {
  if (block == nullptr) return;
  live_blocks.fetch_sub(1, std::memory_order_relaxed);
  if (!FreeLargeBlock(block)) std::free(block);
}

static void SetSwitch(long countdown, bool repeat) {
  std::lock_guard<std::mutex> hold(switch_lock);
  fail_countdown = countdown;
  fail_repeat = repeat;
  failing = false;
  switch_set.store(countdown > 0, std::memory_order_release);
}

void HeapFailAt(long n) { SetSwitch(n, false); }
void HeapFailFrom(long n) { SetSwitch(n, true); }
void HeapFailNever() { SetSwitch(0, false); }

void HeapResetCounts() {
  allocations.store(0, std::memory_order_relaxed);
  live_blocks.store(0, std::memory_order_relaxed);
}

long HeapAllocations() { return allocations.load(std::memory_order_relaxed); }
long HeapLiveBlocks() { return live_blocks.load(std::memory_order_relaxed); }
