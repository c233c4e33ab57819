// The table of names that every lookup by topic name goes through: the
// index's, the author's check's and the page export's. Names are compared
// as lookups compare them, through the one fold of names (text/names.h) for
// the encoding of the document open; the table holds, for each name, the number its first holder was
// added with.
#pragma once

#include <cstddef>
#include <cstdint>

// What a slot holds of a name: its hash, and its first eight bytes folded
// (zeros after a shorter name), so that a short name is told apart in its
// slot alone.
struct NameKey {
  uint64_t hash;
  uint64_t prefix;
};
NameKey NameKeyOf(const char *name, size_t length);
// Equal as lookups compare names.
bool SameName(const char *a, size_t a_length, const char *b, size_t b_length);

struct NameSlot {
  uint64_t prefix;
  uint32_t number;  // NO_NAME when the slot is empty
  uint16_t tag;     // the hash's top bits
  uint16_t length;  // the name's length, 0xFFFF for any longer
};
constexpr uint32_t NO_NAME = UINT32_MAX;
// Open addressing at most four fifths full. The slots are a heap block of
// whole large pages where they are many.
struct NameTable {
  NameSlot *slots = nullptr;
  size_t mask = 0;
};
// An empty table with room for `count` names; false when memory ran out
// (the table is left without slots).
bool StartNameTable(NameTable *table, size_t count);
void FreeNameTable(NameTable *table);

static inline uint16_t NameTagOf(const NameKey &key) { return static_cast<uint16_t>(key.hash >> 48); }
static inline uint16_t NameSlotLength(size_t length) { return length < 0xFFFF ? static_cast<uint16_t>(length) : 0xFFFF; }

// The slot that holds the name, or the empty one where it would go.
// `name_of(number, &length)` gives the name a number was added with; it is
// asked only for names longer than the prefix that share the slot's key.
template <class NameOf>
size_t NameSlotAt(const NameTable &table, const char *name, size_t length, const NameKey &key, NameOf name_of) {
  uint16_t tag = NameTagOf(key), slot_length = NameSlotLength(length);
  for (size_t slot = key.hash & table.mask;; slot = (slot + 1) & table.mask) {
    const NameSlot &at = table.slots[slot];
    if (at.number == NO_NAME) return slot;
    if (at.tag != tag || at.length != slot_length || at.prefix != key.prefix) continue;
    if (length <= 8) return slot;
    size_t held_length;
    const char *held = name_of(at.number, &held_length);
    if (SameName(held, held_length, name, length)) return slot;
  }
}

// The number of the name's first holder, NO_NAME when it has none.
template <class NameOf>
uint32_t FindName(const NameTable &table, const char *name, size_t length, const NameKey &key, NameOf name_of) {
  return table.slots[NameSlotAt(table, name, length, key, name_of)].number;
}

// Adds the name with its number unless it is held already; gives the
// number of its first holder.
template <class NameOf>
uint32_t AddName(NameTable *table, const char *name, size_t length, const NameKey &key, uint32_t number,
                 NameOf name_of) {
  NameSlot &slot = table->slots[NameSlotAt(*table, name, length, key, name_of)];
  if (slot.number == NO_NAME) slot = NameSlot{key.prefix, number, NameTagOf(key), NameSlotLength(length)};
  return slot.number;
}

// Fetches the slot a lookup of the key starts at, for a caller that looks
// up many names and asks for each a few names ahead.
static inline void PrefetchName(const NameTable &table, const NameKey &key) {
  __builtin_prefetch(&table.slots[key.hash & table.mask]);
}
