// The document text format: Shift-JIS byte classes, the marker words that
// divide a document into topics, and the name comparison that topic names,
// setting keys and option names share (only a to z fold, byte by byte, also
// where such a byte is the second byte of a double-byte character).
#pragma once

#include <cstddef>

// A document line is read in pieces of at most this many bytes (line feed
// included) into a line buffer of LINE_BUFFER_SIZE bytes.
constexpr size_t PIECE_LIMIT = 4094;
constexpr size_t LINE_BUFFER_SIZE = 4096;

inline bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The position-type query: 0 single-byte character, 1 lead byte, 2 trail
// byte, -1 invalid (a non-trail byte after a lead byte), or -1 when n is
// negative or the text's terminating zero stands at n or before it.
int ByteClassAt(const char *text, long n);

inline unsigned char FoldByte(unsigned char b) { return (b >= 0x61 && b <= 0x7A) ? b - 0x20 : b; }
// Zero-terminated names, equal without regard to case.
bool NamesEqual(const char *a, const char *b);
// The first `count` bytes of text equal the word without regard to case
// (the text must hold at least count bytes or a terminator before them).
bool StartsWithWord(const char *text, const char *word, size_t count);

enum MarkerKind {
  NOT_MARKER,   // a text line ("Title:" lines included)
  TOPIC_MARKER, // "Topic:": the name is the rest from byte 6
  AT_MARKER,    // "@": the name is the rest from byte 1
  HIDDEN_MARKER // "Hidden:": no index entry
};
MarkerKind MarkerOf(const char *piece);
bool IsTitleLine(const char *piece);  // begins with "Title:"

// Drops the last byte of a piece of `length` bytes when it is a line feed;
// returns the new length.
size_t RemoveLineEnd(char *piece, size_t length);

// The line buffer of LINE_BUFFER_SIZE bytes that every reader of the document
// takes for its call (released with HeapFree); when it cannot be had the
// program cannot go on and ends with the out-of-memory message.
char *TakeLineBuffer();
