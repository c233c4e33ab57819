// A search text made ready for matching, and the match in a line's display
// text. The text is taken apart into characters; a double-byte character
// stands for every code page 932 code of the same character (its twins), a
// single-byte ASCII letter for both its cases. A match begins and ends on
// character boundaries of the display text, so it never takes half of a
// double-byte character; every other byte, a trail byte included, must be
// equal as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/typed_text.h"
#include "text/sjis.h"

constexpr size_t SEARCH_TEXT_SIZE = 256;  // bytes of a search text, its zero included

struct SearchUnit {
  uint8_t length;                        // 1 or 2 bytes, as typed
  uint8_t forms;                         // codes it stands for, 1 to TWIN_LIMIT
  unsigned char bytes[TWIN_LIMIT][2];    // each code's bytes; a single byte in [0][0]
};

struct SearchText {
  SearchUnit units[SEARCH_TEXT_SIZE];  // the characters in order
  size_t count;                        // units used; 0 for an empty text
  char text[SEARCH_TEXT_SIZE];         // the text as typed, zero-terminated
  bool starts[256];                    // the bytes a match may begin with
  unsigned char start_bytes[256];      // the same bytes in a list
  size_t start_count;
};

// Takes the zero-terminated text, in the document's encoding, apart (cut to SEARCH_TEXT_SIZE - 1
// bytes). False for an empty text, which matches nothing.
bool PrepareSearchText(SearchText *search, const char *text);
// The bytes of the unit's form that stand at `at` (at most `left` bytes
// there), or 0 when none does. A single-byte unit compares a to z as A to Z.
// Inline: every place a match is tried at costs at least one.
inline size_t UnitMatchAt(const SearchUnit *unit, const unsigned char *at, size_t left) {
  if (left < unit->length) return 0;
  if (unit->length == 1) return FoldByte(at[0]) == FoldByte(unit->bytes[0][0]) ? 1 : 0;
  for (int f = 0; f < unit->forms; ++f)
    if (at[0] == unit->bytes[f][0] && at[1] == unit->bytes[f][1]) return 2;
  return 0;
}

// The bytes of the match that begins at the character at `at` of a display
// text (a character's start), or 0 when none begins there: always 0 where
// `starts` does not hold the byte at `at`, which a walk may test first.
long MatchAt(const SearchText *search, const char *at);
// The first match in the zero-terminated display text that begins at byte
// `from` or after it: its first byte, with its length in *length; -1 when
// there is none.
long FindInDisplay(const SearchText *search, const char *text, long from, long *length);
// The last match that begins before byte `before`; -1 when there is none.
long FindLastInDisplay(const SearchText *search, const char *text, long before, long *length);
