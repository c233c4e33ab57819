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
// The words a line begins with to be a marker line or the title line, each
// compared as names are (FoldByte).
constexpr char TOPIC_WORD[] = "Topic:";
constexpr char AT_WORD[] = "@";
constexpr char HIDDEN_WORD[] = "Hidden:";
constexpr char TITLE_WORD[] = "Title:";
constexpr size_t TOPIC_WORD_LENGTH = sizeof TOPIC_WORD - 1, HIDDEN_WORD_LENGTH = sizeof HIDDEN_WORD - 1;
constexpr size_t TITLE_WORD_LENGTH = sizeof TITLE_WORD - 1;

// Every piece of a document is tested with these, so they are open to
// inlining.
inline MarkerKind MarkerOf(const char *piece) {
  if (StartsWithWord(piece, TOPIC_WORD, TOPIC_WORD_LENGTH)) return TOPIC_MARKER;
  if (piece[0] == AT_WORD[0]) return AT_MARKER;
  if (StartsWithWord(piece, HIDDEN_WORD, HIDDEN_WORD_LENGTH)) return HIDDEN_MARKER;
  return NOT_MARKER;
}
// Begins with "Title:".
inline bool IsTitleLine(const char *piece) { return StartsWithWord(piece, TITLE_WORD, TITLE_WORD_LENGTH); }

// The bytes a line may begin with to begin one of some of those words: the
// set as a zero-terminated text (for the scanner's stops) and as a table.
struct FirstByteSet {
  char bytes[16];
  bool holds[256];
};
constexpr FirstByteSet FirstBytesOf(const char *const *words, size_t count, char extra) {
  FirstByteSet set{};
  size_t used = 0;
  for (size_t w = 0; w < count; ++w)
    for (int b = 1; b < 256; ++b) {
      auto byte = static_cast<unsigned char>(b);
      if (FoldByte(byte) != FoldByte(static_cast<unsigned char>(words[w][0])) || set.holds[b]) continue;
      set.holds[b] = true;
      set.bytes[used++] = static_cast<char>(byte);
    }
  if (extra != '\0' && !set.holds[static_cast<unsigned char>(extra)]) {
    set.holds[static_cast<unsigned char>(extra)] = true;
    set.bytes[used++] = extra;
  }
  return set;
}
constexpr const char *ROLE_WORDS[] = {TOPIC_WORD, AT_WORD, HIDDEN_WORD, TITLE_WORD};
// The first bytes of a marker line or the title line.
constexpr FirstByteSet ROLE_FIRST_BYTES = FirstBytesOf(ROLE_WORDS, 4, '\0');
// The first bytes of the lines the scan takes something from: a marker
// line but "Hidden:" (which gives the scan nothing, so it is passed over
// with the text) or the title line; and a carriage return, which reading
// drops so that the byte after it leads.
constexpr const char *SCAN_WORDS[] = {TOPIC_WORD, AT_WORD, TITLE_WORD};
constexpr FirstByteSet SCAN_FIRST_BYTES = FirstBytesOf(SCAN_WORDS, 3, '\r');

// The rest of a line whose first piece (`length` bytes, which did not end
// in a line feed) was just read: `whole` gets a heap block (HeapFree) with
// the whole line without its line end, zero-terminated, and `total` its
// length; null when memory ran out (the line is passed over all the same).
// Names and index lines are taken whole, so a long one is never cut to a
// piece. READ_ERROR when a read failed, READ_OK otherwise.
ReadResult ReadRestOfLine(TextStream *stream, const char *piece, size_t length, char **whole, size_t *total);

// A line buffer of LINE_BUFFER_SIZE bytes for a reader of the document that
// was given none (released with HeapFree); null when memory ran out.
char *TakeLineBuffer();
