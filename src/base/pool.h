// Scratch pools: an operation that needs short-lived buffers takes one pool,
// allocates its buffers from it and releases them all with FreePool on each of
// its return paths. Every operation checks the pool's tag first and does
// nothing to a header that does not carry it (a null pool included).
#pragma once

#include <cstdint>

#include "base/chain.h"

struct ScratchPool {
  Chain blocks;     // the pool's blocks, in allocation order
  const void *tag;  // POOL_TAG in a live pool
};

extern const void *const POOL_TAG;

ScratchPool *NewPool();  // null when memory runs out
// Room for at least size bytes (size + 1 are taken); null for a bad pool or
// when memory runs out. The buffer is not cleared.
char *PoolAlloc(ScratchPool *pool, uint16_t size);
// Null when the buffer was the pool's and is released; the buffer otherwise.
void *PoolFree(ScratchPool *pool, void *buffer);
// Releases every block in allocation order, then the header.
void FreePool(ScratchPool *pool);
