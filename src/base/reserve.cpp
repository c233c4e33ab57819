// The memory reserve: a block that is held while nothing needs it, so that
// when a load runs out of memory its release gives the load one more try
// before the program has to end.
#include "base/reserve.h"

#include "platform/heap.h"

static void *reserve = nullptr;  // the held block, null when not held

void AcquireReserve() {
  if (reserve == nullptr) reserve = HeapAlloc(RESERVE_SIZE);
}

void ReleaseReserve() {
  if (reserve == nullptr) return;
  HeapFree(reserve);
  reserve = nullptr;
}

bool ReserveHeld() { return reserve != nullptr; }
