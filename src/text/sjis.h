// The Shift-JIS character rules, in one place for every layer: the byte
// classes (text/byte_classes.h, included here), the position-type query, the
// columns text takes on the screen, the name comparison that topic names,
// setting keys and option names share, number text, and bounded copies.
// Everything works on the bytes as stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/byte_classes.h"
#include "text/encoding.h"

// The bytes of the character that begins at `at`: 2 for a lead byte with a
// trail byte after it, 1 for any other byte (the terminating zero included),
// as the position-type query walks a text.
// In a document of another encoding, the bytes of its character there.
inline size_t CharacterBytes(const char *at) {
  if (DocumentEncoding() != ENC_SJIS) {
    if (at[0] == '\0') return 1;
    return CharacterAt(DocumentEncoding(), at, strnlen(at, 4), 0).bytes;
  }
  return IsLeadByte(static_cast<unsigned char>(at[0])) && IsTrailByte(static_cast<unsigned char>(at[1])) ? 2 : 1;
}

// True when the walk by CharacterBytes from `start` reaches the byte at
// `at` (not the zero that ends the text), known from the bytes before it
// alone. A byte that is no lead byte ends the character it is in, so the
// walk reaches the byte after it; from there every byte up to `at` is a lead
// byte, each of which is a trail byte too, so they pair off as characters,
// the last of an odd run with the byte at `at` when that is a trail byte.
inline bool SjisWalkReaches(const char *start, const char *at) {
  const char *run = at;
  while (run > start && IsLeadByte(static_cast<unsigned char>(run[-1]))) --run;
  return (at - run) % 2 == 0 || !IsTrailByte(static_cast<unsigned char>(*at));
}

// The position-type query: walks the text from its first byte, classing each
// byte by the class of the one before it. In a document of another
// encoding, a byte that begins a character of more bytes is BYTE_LEAD, each
// byte after it in that character BYTE_TRAIL, and every other byte (an
// ill-formed one too, which is a character of its own) BYTE_SINGLE.
enum : int {
  BYTE_INVALID = -1,  // a non-trail byte after a lead byte, or no byte there
  BYTE_SINGLE = 0,    // a single-byte character
  BYTE_LEAD = 1,      // the first byte of a double-byte character
  BYTE_TRAIL = 2,     // its second byte
};
// The class of byte n; BYTE_INVALID also when n is negative or the text's
// terminating zero stands at n or before it.
int ByteClassAt(const char *text, long n);

// Where a text stops being valid Shift-JIS: the column (from 0) of the first
// lead byte that no trail byte follows within the text, or of the first byte
// that begins no character (0x80, 0xA0, 0xFD to 0xFF where a character
// begins); `length` when the whole text is valid. The author's check runs it
// over every line of a document, so it looks at 64 bytes at a time.
size_t FirstInvalidByte(const char *text, size_t length);
// The same, and in the same pass the column of the first zero byte in
// `first_zero` (`length` when there is none).
size_t FirstInvalidAndZero(const char *text, size_t length, size_t *first_zero);
// How many characters a walk from character to character finds ill-formed
// in a text that may be cut anywhere: a lead byte that no trail byte follows
// counts once, and the byte after it is taken afresh (0xFD to 0xFF then
// count once more); a lead byte that is the text's last byte counts for
// nothing (the rest of its character lies past the cut). The encoding's
// detection reads its whole sample this way at every open, so it looks at 64
// bytes at a time.
size_t CountInvalidCharacters(const char *text, size_t length);

// ---- Columns ----

// The screen columns that `count` bytes of text take, and the bytes from the
// start of a text that fill `columns` columns. In Shift-JIS a column is one
// byte: a double-byte character takes two columns and everything else one,
// so the terminal's columns always stay at the text's byte positions. In the
// other encodings the document's width function counts them, and the bytes
// that fill the columns end before a character that would pass them (the
// text is zero-terminated there).
inline size_t TextColumns(const char *text, size_t count) {
  if (DocumentEncoding() == ENC_SJIS) return count;
  return TextColumnsIn(DocumentEncoding(), text, count, AmbiguousColumns());
}
inline size_t TextBytesInColumns(const char *text, size_t columns) {
  if (DocumentEncoding() == ENC_SJIS) return columns;
  return TextBytesWithin(DocumentEncoding(), text, std::strlen(text), columns, AmbiguousColumns());
}
// The columns of one double-byte character on the screen.
constexpr int DOUBLE_BYTE_COLUMNS = 2;

// One character of a text as the screen lays it out: its bytes and the
// columns it takes. Wrapping measures its rows by this alone, so a document
// encoding with other widths changes this one place.
struct CharacterCell {
  uint8_t bytes;
  uint8_t columns;
};
inline CharacterCell CellAt(const char *at) {
  if (DocumentEncoding() != ENC_SJIS) {
    if (at[0] == '\0') return CharacterCell{1, 1};
    CharacterCells cells = CharacterCellsAt(DocumentEncoding(), at, strnlen(at, 4), 0, AmbiguousColumns());
    return CharacterCell{cells.bytes, cells.columns};
  }
  uint8_t bytes = static_cast<uint8_t>(CharacterBytes(at));
  return CharacterCell{bytes, bytes};
}

// ---- Names ----

// Only a to z fold, byte by byte: for ASCII words (options, mark-up words,
// settings). Topic names fold only where the letters are characters
// (text/names.h).
constexpr unsigned char FoldByte(unsigned char b) { return (b >= 0x61 && b <= 0x7A) ? b - 0x20 : b; }
// Zero-terminated names of the document open (its encoding, DocumentEncoding),
// equal as text/names.h compares them: the ASCII letters without regard to
// case, never a byte inside a character.
bool NamesEqual(const char *a, const char *b);
// The name begins with the prefix, or holds the part starting on one of its
// characters (never inside a double-byte one), compared as names are.
bool NameBeginsWith(const char *name, const char *prefix);
bool NameContains(const char *name, const char *part);
// The first `count` bytes of text equal the word without regard to case
// (the text must hold at least count bytes or a terminator before them).
// Every line of a document is tested with it, so it is open to inlining.
inline bool StartsWithWord(const char *text, const char *word, size_t count) {
  // A terminator in the text differs from every byte of the word, so the
  // comparison never looks past the text's end. The words are short and
  // known where the call stands: unrolled, each compare is against a folded
  // constant.
#pragma GCC unroll 8
  for (size_t i = 0; i < count; ++i) {
    if (FoldByte(static_cast<unsigned char>(text[i])) != FoldByte(static_cast<unsigned char>(word[i])))
      return false;
  }
  return true;
}

// ---- Numbers ----

// Integer text to a signed 32-bit number, saturating: base 0 ("0x" or "0X"
// hexadecimal, a leading "0" octal, decimal otherwise) or 10. Leading blanks
// and a sign are taken; only the first NUMBER_TEXT_LIMIT bytes are read.
constexpr size_t NUMBER_TEXT_LIMIT = 511;
int32_t ParseNumber(const char *text, int base);
// The same for the bytes from `begin` up to `end`, read as a text that ends
// there (for numbers read in place, without a terminated copy).
int32_t ParseNumberSpan(const char *begin, const char *end, int base);

// ---- Bounded copies ----

// Copies at most size - 1 bytes of a terminated text and terminates the
// copy; returns the bytes copied. Nothing is written when size is 0.
size_t CopyBounded(char *buffer, size_t size, const char *text);
// The same, with the rest of the buffer filled with zero bytes.
size_t CopyBoundedFilled(char *buffer, size_t size, const char *text);
// Appends to a buffer holding `length` bytes of text, up to size - 1 bytes
// in all; returns the new length. The buffer is not terminated.
size_t AppendBounded(char *buffer, size_t size, size_t length, const char *text);
