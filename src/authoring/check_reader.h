// The check's reading of a document: the pieces that every reader of the
// document store cuts, each with what one pass over the stream's buffer
// learnt of it, so that a line in which nothing is wrong needs no look of
// its own. Lines the pass cannot take whole (longer than a piece, a carriage
// return inside, across the end of the buffer) are read as every reader
// reads them, and the check looks at them itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/line_parser.h"
#include "platform/text_stream.h"

struct CheckedPiece {
  // Whole lines passed over before the piece, in which the check has nothing
  // to do: each was one piece, valid Shift-JIS without a zero byte, no
  // marker or "Title:" line, and, when the piece was asked for with `parse`,
  // plain.
  size_t lines_before;
  LineStatus status;
  const char *text;  // valid until the next piece; not zero-terminated
  size_t length;
  bool line_end;
  int64_t after;  // the position after the piece: the offset of a topic it begins
  // Known from the pass (false: not known): valid Shift-JIS and no zero byte.
  bool clean;
  // No "<" and no tab, and within the parse limit: LineNeedsParse is false.
  bool plain;
  // The reader's targets are those ParseSpanTargets gives, and its notes
  // are all clear.
  bool parsed;
};

struct CheckReader {
  TextStream *stream;
  char *buffer;  // LINE_BUFFER_SIZE bytes, for a piece read the ordinary way
  bool in_line;  // the last piece was read so and did not end its line
  // The block of whole lines the pass classed last. While the reader is in
  // it, the stream stands at `stream_at` in it and `at` is where its next
  // line begins; after a line read the ordinary way, the reader goes back
  // into it when the stream's buffer still holds it.
  const char *block;
  size_t block_length, at, stream_at;
  int64_t block_position;
  bool in_block;
  // Bit p of word p / 64 for the block's byte p.
  std::vector<uint64_t> line_feeds;
  std::vector<uint64_t> attention;     // invalid bytes, zero bytes, a carriage return inside a line
  std::vector<uint64_t> interest;      // those, marker and title lines, lines that may pass a piece
  std::vector<uint64_t> parse_needed;  // "<" and tabs
  std::vector<uint64_t> acting;        // the mark-up a parse acts on
  std::vector<uint64_t> trails, invalid, zeros;  // as ClassLines gives them
  size_t next_attention, next_needed;  // the next such bit found, at or after the line
  ParseTargets targets;                // of the last piece when `parsed`
};

// A reader of the stream from where it stands; `buffer` stays the caller's.
void StartCheckReader(CheckReader *reader, TextStream *stream, char *buffer);
// The next piece the check must look at, as StreamNextLine gives it in
// place. With `parse`, lines with mark-up are among them, and the targets of
// a line that needs a parse are found where the pass can tell them.
CheckedPiece NextCheckedPiece(CheckReader *reader, bool parse);
