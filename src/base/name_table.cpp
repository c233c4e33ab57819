// The table of names. A key is made eight folded bytes at a time: the bytes
// go through the one fold of names (text/names.h), for the encoding of the
// document open,
// and the words are mixed as FNV-1a mixes bytes, with a final mix so that
// the table's low bits depend on every byte (names like "t000001" differ in
// the low bits of a few bytes only).
#include "base/name_table.h"

#include <cstring>

#include "platform/heap.h"
#include "text/names.h"

NameKey NameKeyOf(const char *name, size_t length) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(name);
  uint64_t hash = 0xCBF29CE484222325ULL ^ length, prefix = 0;
  NameFold fold(DocumentEncoding());
  for (size_t at = 0; at < length; at += 8) {
    uint64_t word = 0;
    if (length - at >= 8) {
      std::memcpy(&word, bytes + at, 8);
    } else {
      for (size_t i = 0; at + i < length; ++i) word |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    }
    // The zeros after a short name fold to zeros.
    word = FoldNameWord(&fold, word);
    if (at == 0) prefix = word;
    hash = (hash ^ word) * 0x100000001B3ULL;
    hash ^= hash >> 29;
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDULL;
  hash ^= hash >> 33;
  return NameKey{hash, prefix};
}

bool SameName(const char *a, size_t a_length, const char *b, size_t b_length) {
  return NameSpansEqual(DocumentEncoding(), a, a_length, b, b_length);
}

bool StartNameTable(NameTable *table, size_t count) {
  size_t size = 16;
  while (size < count + count / 4) size *= 2;
  auto *slots = static_cast<NameSlot *>(HeapAlloc(HeapBlockSize(size * sizeof(NameSlot))));
  table->slots = slots;
  table->mask = slots == nullptr ? 0 : size - 1;
  if (slots == nullptr) return false;
  for (size_t i = 0; i < size; ++i) slots[i] = NameSlot{0, NO_NAME, 0, 0};
  return true;
}

void FreeNameTable(NameTable *table) {
  HeapFree(table->slots);
  table->slots = nullptr;
  table->mask = 0;
}
