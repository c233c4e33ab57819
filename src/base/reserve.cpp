#include "base/reserve.h"

#include "base/messages.h"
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
  reserve = nullptr;
}

bool ReserveHeld() { return reserve != nullptr; }

void EndOutOfMemory() {
  OutMessage(MSG_NO_MEMORY);
  ExitProgram(1);
}
