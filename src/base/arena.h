// Arenas: many small records that live and die together (the Lines and
// Hotspots of a loaded topic) taken from a few large blocks, so that a topic
// of many lines costs a handful of heap blocks and one walk to free.
#pragma once

#include <cstddef>

#include "base/chain.h"

struct Arena {
  Chain blocks;      // the arena's blocks, the newest first
  char *next;        // the first free byte of the newest block
  size_t left;       // free bytes from `next` on
  size_t grow;       // the room the next block gets (it doubles up to a limit)
};

void InitArena(Arena *arena);
inline bool ArenaIsEmpty(const Arena *arena) { return arena->blocks.link == END_MARK; }
// Room for `size` bytes, aligned for any record; null when memory runs out
// (the arena stays as it was).
void *ArenaAlloc(Arena *arena, size_t size);
// Free room of at least `size` bytes in the newest block, taking a new
// block when it has less: its start, with `*room` the bytes it holds. Nothing
// is taken until ArenaUse, so a reader can fill the room and keep what it
// used; null when memory runs out (the arena stays as it was).
char *ArenaRoom(Arena *arena, size_t size, size_t *room);
// Takes the first `size` bytes of the room ArenaRoom gave (at most its size).
void ArenaUse(Arena *arena, size_t size);
// Releases every block; the arena is empty again.
void FreeArena(Arena *arena);
