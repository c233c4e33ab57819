// The document text format: the marker words that divide a document into
// topics, and the line buffer every reader of the document takes. The
// character rules it stands on are in text/sjis.h.
#pragma once

#include <cstddef>

#include "platform/text_stream.h"
#include "text/sjis.h"

// A document line is read in pieces of at most this many bytes (line feed
// included) into a line buffer of LINE_BUFFER_SIZE bytes.
constexpr size_t PIECE_LIMIT = 4094;
constexpr size_t LINE_BUFFER_SIZE = 4096;

enum MarkerKind {
  NOT_MARKER,   // a text line ("Title:" lines included)
  TOPIC_MARKER, // "Topic:": the name is the rest from byte 6
  AT_MARKER,    // "@": the name is the rest from byte 1
  HIDDEN_MARKER // "Hidden:": no index entry
};
// Every piece of a document is tested with these, so they are open to
// inlining.
inline MarkerKind MarkerOf(const char *piece) {
  if (StartsWithWord(piece, "Topic:", 6)) return TOPIC_MARKER;
  if (piece[0] == '@') return AT_MARKER;
  if (StartsWithWord(piece, "Hidden:", 7)) return HIDDEN_MARKER;
  return NOT_MARKER;
}
// Begins with "Title:".
inline bool IsTitleLine(const char *piece) { return StartsWithWord(piece, "Title:", 6); }

// The rest of a line whose first piece (`length` bytes, which did not end
// in a line feed) was just read: `whole` gets a heap block (HeapFree) with
// the whole line without its line end, zero-terminated, and `total` its
// length; null when memory ran out (the line is passed over all the same).
// Names and index lines are taken whole, so a long one is never cut to a
// piece. LINE_ERROR when a read failed, LINE_READ otherwise.
LineStatus ReadRestOfLine(TextStream *stream, const char *piece, size_t length, char **whole, size_t *total);

// The line buffer of LINE_BUFFER_SIZE bytes that every reader of the document
// takes for its call (released with HeapFree); when it cannot be had the
// program cannot go on and ends with the out-of-memory message.
char *TakeLineBuffer();
