// Typed text for the viewer's input line: the bytes a key sends in the
// terminal's encoding turned into one Shift-JIS character, through the same
// iconv conversion the output uses (or passed as they are under a Shift-JIS
// locale); and the twins of a Shift-JIS character, the other code page 932
// codes that stand for the same character (the JIS, NEC and IBM forms).
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  TYPED_MORE = -1,     // the bytes so far begin a character: feed the next one
  TYPED_REFUSED = -2,  // the bytes are a character without a form in the target encoding, or none at all
};

// The Shift-JIS form of the character in `bytes` (the first `count` bytes a
// key sent): its length, 1 or 2, with the bytes in `sjis`; or one of the
// values above. A printable ASCII byte is itself; a control byte is refused.
int TypedToSjis(const unsigned char *bytes, size_t count, char sjis[2]);
// The same into the document's encoding (text/encoding.h): the length, 1 to
// 4, with the bytes in `character`, or one of the values above. For a
// Shift-JIS document under a UTF-8 or Shift-JIS locale, TypedToSjis.
int TypedToDocument(const unsigned char *bytes, size_t count, char character[4]);
// How many bytes the typed character that begins with `first` takes in the
// terminal's encoding (1 to 4); 0 when no character begins with it.
int TypedLength(unsigned char first);

constexpr int TWIN_LIMIT = 4;  // a character has at most this many code page 932 codes
// The codes (lead << 8 | trail) that convert to the same character as the
// double-byte `code`, `code` itself first, the others in code order: their
// count (1 when it has no twin, or cannot be converted at all).
int SjisTwins(uint16_t code, uint16_t twins[TWIN_LIMIT]);
