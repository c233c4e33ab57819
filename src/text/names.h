// How topic names compare: equal when they are equal with the letters a to
// z taken as A to Z, where those letters are characters. In Shift-JIS the
// second byte of a double-byte character may be any of 0x40 to 0x7E, so a
// byte-wise fold would take アイコ (trail byte 0x52) and アイビ (0x72) for one
// name; there, the byte after a lead byte never folds. EUC-JP and UTF-8 have
// no ASCII byte inside a character, so for them every byte is folded alike.
// Every lookup, table and check of names folds through here, so that they
// all agree on which names are one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/byte_classes.h"
#include "text/encoding.h"

// A name's bytes folded one after another: `Next` takes each byte in order
// and gives it folded, or as it is where it is the second byte of a
// double-byte character.
struct NameFold {
  Encoding encoding;
  bool trail = false;  // the next byte is a lead byte's second one

  explicit NameFold(Encoding name_encoding) : encoding(name_encoding) {}
  unsigned char Next(unsigned char b) {
    if (trail) {
      trail = false;
      return b;
    }
    if (encoding == ENC_SJIS && IsLeadByte(b)) {
      trail = true;
      return b;
    }
    return (b >= 0x61 && b <= 0x7A) ? static_cast<unsigned char>(b - 0x20) : b;
  }
};

// Eight bytes of a name at once, the first in the low byte, folded as
// NameFold folds them one by one; `fold` carries the state from the word
// before. A word of ASCII bytes that no lead byte precedes is folded without
// a walk.
uint64_t FoldNameWord(NameFold *fold, uint64_t bytes);

// Zero-terminated names, equal as names compare.
bool NamesEqual(Encoding encoding, const char *a, const char *b);
// False only for names that cannot be equal as names compare: folding
// changes no byte but in the bit of a letter's case, so two bytes at the same
// place that differ in another bit part the names whatever the encoding.
// Most names part in their first bytes: a walk that tests many names against
// one asks NamesEqual only where this passes.
inline bool MayBeSameName(const char *a, const char *b) {
  for (;; ++a, ++b) {
    if (((static_cast<unsigned char>(*a) ^ static_cast<unsigned char>(*b)) & ~0x20u) != 0) return false;
    if (*a == '\0' || *b == '\0') return true;
  }
}
// The same for names of known lengths (no terminator needed).
bool NameSpansEqual(Encoding encoding, const char *a, size_t a_length, const char *b, size_t b_length);
// The name begins with the prefix, or holds the part starting on one of its
// characters (never inside a character of more than one byte), compared as
// names are.
bool NameBeginsWith(Encoding encoding, const char *name, const char *prefix);
bool NameContains(Encoding encoding, const char *name, const char *part);
// The bytes that `NameBeginsWith` found equal before they first differ,
// at most `most`: the common beginning of two names, whole characters only.
size_t SameNameStart(Encoding encoding, const char *a, const char *b, size_t most);
