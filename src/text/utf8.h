// The UTF-8 rules, in one place for every layer that meets UTF-8: the
// terminal's text, the host's names, typed keys and the editor's work file.
// Only well-formed sequences count: no overlong form, no surrogate, nothing
// past U+10FFFF, so a byte sequence has at most one reading.
#pragma once

#include <cstddef>
#include <cstdint>

// A byte that only continues a sequence, never begins one.
inline bool IsUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The bytes of the sequence that this byte begins: 1 for ASCII, 2 to 4 for
// a lead byte that can begin a well-formed sequence, 0 for any other (a
// continuation byte, 0xC0, 0xC1, 0xF5 to 0xFF).
inline int Utf8SequenceLength(unsigned char first) {
  if (first < 0x80) return 1;
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

// The code point at the start of `count` bytes (at least one) and the bytes
// it takes; 0, with `code` untouched, when they begin no well-formed
// character: a stray or missing continuation byte, a sequence cut short by
// the end, an overlong form, a surrogate, or a value past U+10FFFF.
size_t DecodeUtf8(const unsigned char *text, size_t count, uint32_t *code);
