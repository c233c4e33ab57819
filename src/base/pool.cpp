// Scratch pools, as a chain of heap blocks with a tag in the header: each
// buffer is a block of its own behind its link, so freeing one is an unlink,
// and the tag lets every call refuse a pool that was never made or is gone.
#include "base/pool.h"

#include "platform/heap.h"

static const char pool_tag_text[] = "LOCALHEAP";
// Compared by address, so equal text stored elsewhere does not match.
const void *const POOL_TAG = pool_tag_text;

ScratchPool *NewPool() {
  auto *pool = static_cast<ScratchPool *>(HeapAlloc(sizeof(ScratchPool)));
  if (pool == nullptr) return nullptr;
  InitChain(&pool->blocks);
  pool->tag = POOL_TAG;
  return pool;
}

static bool IsLivePool(const ScratchPool *pool) {
  return pool != nullptr && pool->tag == POOL_TAG;
}

char *PoolAlloc(ScratchPool *pool, uint16_t size) {
  if (!IsLivePool(pool)) return nullptr;
  // Added as size_t, so a size of 65535 takes 65536 bytes after the link without wrapping.
  auto *block = static_cast<Chain *>(HeapAlloc(sizeof(Chain) + size + 1u));
  if (block == nullptr) return nullptr;
  Append(&pool->blocks, block);
  return reinterpret_cast<char *>(block + 1);
}

void *PoolFree(ScratchPool *pool, void *buffer) {
  if (!IsLivePool(pool) || buffer == nullptr) return buffer;
  Chain *block = static_cast<Chain *>(buffer) - 1;
  // A non-null result means the link is not in this pool, so nothing is freed.
  if (Unlink(&pool->blocks, block) != nullptr) return buffer;
  HeapFree(block);
  return nullptr;
}

void FreePool(ScratchPool *pool) {
  if (!IsLivePool(pool)) return;
  for (Chain *block = PopFront(&pool->blocks); block != END_MARK; block = PopFront(&pool->blocks))
    HeapFree(block);
  pool->tag = nullptr;
  HeapFree(pool);
}
