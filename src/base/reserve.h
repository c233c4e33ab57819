// The memory reserve: one 2048-byte heap block that the navigation loop takes
// at the top of every pass and a failed topic load hands back to the heap.
#pragma once

constexpr int RESERVE_SIZE = 2048;

void AcquireReserve();  // takes it when not held; a failure is silent
void ReleaseReserve();  // frees it when held; otherwise nothing
bool ReserveHeld();
