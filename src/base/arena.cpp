// Arenas, as a chain of blocks that grow by doubling: a record is a bump of
// the newest block's free pointer, and freeing the arena walks the blocks
// once. Blocks are sized to what the heap hands out anyway, so the room at a
// block's end is used rather than wasted.
#include "base/arena.h"

#include "platform/heap.h"

// A small first block keeps a topic of a few lines small (ten of them stay
// cached); a long one soon takes blocks large enough that their count stays
// low.
static const size_t FIRST_BLOCK = 2048;
static const size_t LARGEST_BLOCK = 256 * 1024;
// The records hold pointers and integers of at most eight bytes.
static const size_t ALIGN = 8;

void InitArena(Arena *arena) {
  InitChain(&arena->blocks);
  arena->next = nullptr;
  arena->left = 0;
  arena->grow = FIRST_BLOCK;
}

// Room of at least `size` (aligned) bytes in the newest block.
static bool MakeRoom(Arena *arena, size_t size) {
  if (size <= arena->left) return true;
  size_t room = size > arena->grow ? size : arena->grow;
  // The block's link takes the first ALIGN bytes, so the records stay aligned.
  // A large block takes whole pages of the host, and the room has them all.
  room = HeapBlockSize(ALIGN + room) - ALIGN;
  auto *block = static_cast<char *>(HeapAlloc(ALIGN + room));
  if (block == nullptr) return false;
  PushFront(&arena->blocks, reinterpret_cast<Chain *>(block));
  arena->next = block + ALIGN;
  arena->left = room;
  if (arena->grow < LARGEST_BLOCK) arena->grow *= 2;
  return true;
}

void *ArenaAlloc(Arena *arena, size_t size) {
  size = (size + ALIGN - 1) & ~(ALIGN - 1);
  if (!MakeRoom(arena, size)) return nullptr;
  void *record = arena->next;
  arena->next += size;
  arena->left -= size;
  return record;
}

char *ArenaRoom(Arena *arena, size_t size, size_t *room) {
  if (!MakeRoom(arena, (size + ALIGN - 1) & ~(ALIGN - 1))) return nullptr;
  *room = arena->left;
  return arena->next;
}

void ArenaUse(Arena *arena, size_t size) {
  size = (size + ALIGN - 1) & ~(ALIGN - 1);
  if (size > arena->left) size = arena->left;
  arena->next += size;
  arena->left -= size;
}

void FreeArena(Arena *arena) {
  for (Chain *block = PopFront(&arena->blocks); block != END_MARK; block = PopFront(&arena->blocks)) HeapFree(block);
  InitArena(arena);
}
