#include "driver/reserve.h"

#include "platform/heap.h"
#include "platform/lifecycle.h"
#include "platform/output.h"

static void *reserve = nullptr;  // the held block, null when not held

void AcquireReserve() {
  if (reserve == nullptr) reserve = HeapAlloc(RESERVE_SIZE);
}

void ReleaseReserve() {
  if (reserve == nullptr) return;
  HeapFree(reserve);
  // Cleared so that a second release does nothing and AcquireReserve allocates again.
  reserve = nullptr;
}

bool ReserveHeld() { return reserve != nullptr; }

const char NO_MEMORY_MESSAGE[] =
    "\n\x83\x81\x83\x82\x83\x8a\x81\x5b\x82\xaa\x95\x73\x91\xab\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7";

void EndOutOfMemory() {
  OutMessage(NO_MEMORY_MESSAGE);
  ExitProgram(1);
}
