// The heap: allocation that answers null when memory runs out, and a switch
// for tests that makes chosen allocations fail, so that every out-of-memory
// path of the viewer can be driven. Every heap block of the program comes from
// here; nothing else calls malloc or new for a record or a buffer.
#pragma once

#include <cstddef>

void *HeapAlloc(size_t size);  // null when memory runs out (or is made to)
void HeapFree(void *block);    // null is ignored
// The size to ask for a block that is filled as it goes (a topic's text, an
// array that grows): from a megabyte on, a whole number of the host's large
// pages, which HeapAlloc aligns and asks the host to back with large pages
// (one page fault for two megabytes, where small pages take 512). Smaller
// sizes come back as they are.
size_t HeapBlockSize(size_t size);

// Test switch. HeapFailAt(n): the n-th allocation from now fails (n >= 1),
// the others succeed. HeapFailFrom(n): the n-th and every later one fail.
// HeapFailNever() turns the switch off. Allocations from several threads
// share the one switch and the counts.
void HeapFailAt(long n);
void HeapFailFrom(long n);
void HeapFailNever();

// Counters for tests: allocations asked for since the last reset (failed ones
// included), and blocks handed out and not yet freed.
void HeapResetCounts();
long HeapAllocations();
long HeapLiveBlocks();

// A place to set a breakpoint: called for every allocation the switch fails.
void HeapFault();
