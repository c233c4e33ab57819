// The memory reserve: one 2048-byte heap block that the navigation loop takes
// at the top of every pass and a failed topic load hands back to the heap.
#pragma once

constexpr int RESERVE_SIZE = 2048;

void AcquireReserve();  // takes it when not held; a failure is silent
void ReleaseReserve();  // frees it when held; otherwise nothing
bool ReserveHeld();

// "\nメモリーが不足しています": where memory runs out and the program cannot go
// on, this is printed and the program ends with status 1 at once.
extern const char NO_MEMORY_MESSAGE[];
[[noreturn]] void EndOutOfMemory();
