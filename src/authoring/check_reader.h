// The check's reading of a document: the pieces that every reader of the
// document store cuts, each with what one pass over the stream's buffer
// learnt of it, so that a line in which nothing is wrong needs no look of
// its own. Lines the pass cannot take whole (longer than a piece, a carriage
// return inside, across the end of the buffer) are read as every reader
// reads them, and the check looks at them itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/line_parser.h"
#include "platform/text_stream.h"

// The check's links, in document order: for each, its line as a step from
// the line of the link before it (the check sets `last_line` to a topic's
// line where the topic begins), its target's length and the target's bytes,
// the numbers in seven bits a byte. The reader stores the links of the lines
// it parses itself, the check those of the others.
struct LinkStore {
  char *bytes = nullptr;  // a heap block of `room` bytes, `used` of them used
  size_t used = 0, room = 0;
  size_t count = 0;
  long last_line = 0;
  // A link found no room: it and every later one are not stored. Nothing
  // here ends the program, since the store may be filled off the main thread.
  bool out_of_memory = false;
};
// Room for at least `room` bytes in all; false (the store as it was) when
// there is no memory for it.
bool ReserveLinks(LinkStore *store, size_t room);
void FreeLinks(LinkStore *store);
// The targets of a line's hotspots that are links (a command is none).
void StoreLinks(LinkStore *store, const ParseTargets *targets, long line);
// One link's target.
void StoreLink(LinkStore *store, const char *target, size_t length, long line);
// A walk over stored links, from `at` up to `end`, the first link's step
// counted from `line`: false past the last, otherwise its target (in the
// store) and its line.
struct LinkCursor {
  const char *at, *end;
  long line;
};
bool NextLink(LinkCursor *cursor, std::string_view *target, long *line);

struct CheckedPiece {
  long line;  // the document line the piece belongs to, from 1
  ReadResult status;
  const char *text;  // valid until the next piece; not zero-terminated
  size_t length;
  bool line_end;
  int64_t after;  // the position after the piece: the offset of a topic it begins
  // Known from the pass (false: not known): no zero byte, and in a
  // Shift-JIS document valid Shift-JIS (the other encodings' bytes are
  // tested apart from the pieces).
  bool clean;
  // No "<" and no tab, and within the parse limit: LineNeedsParse is false.
  bool plain;
  // The reader's targets are those ParseSpanTargets gives, and its notes
  // are all clear.
  bool parsed;
  // The column (from 1, in the piece as stored) of its first carriage
  // return that no line feed follows, which every read drops; 0 for none.
  size_t lone_return;
};

struct CheckReader {
  TextStream *stream;
  char *buffer;  // LINE_BUFFER_SIZE bytes, for a piece read the ordinary way
  LinkStore *links;
  long line;     // of the next piece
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
  std::vector<uint64_t> attention;     // invalid bytes (Shift-JIS), zero bytes, a carriage return inside a line
  std::vector<uint64_t> interest;      // those, marker and title lines, lines that may pass a piece
  std::vector<uint64_t> parse_needed;  // "<" and tabs, lines that may pass the parse limit
  std::vector<uint64_t> acting;        // the mark-up a parse acts on
  std::vector<size_t> feeds_before;    // line feeds in the words before each
  size_t next_attention, next_interest, next_needed;  // the next such bit found, at or after the line
  ParseTargets targets;                // of the last piece when `parsed`
};

// A reader of the stream from where it stands, the start of line 1; `buffer`
// and `links` stay the caller's.
void StartCheckReader(CheckReader *reader, TextStream *stream, char *buffer, LinkStore *links);
// The next piece the check must look at, as StreamNextLine gives it in
// place. The lines passed over before it are whole lines, single pieces,
// without a zero byte (and valid, in Shift-JIS) and no marker or "Title:" lines; with
// `parse` (the lines stand in a topic), each either holds no mark-up or its
// links are stored: those whose targets the pass can tell. A piece with
// mark-up that is given has its targets found where the pass can tell them.
CheckedPiece NextCheckedPiece(CheckReader *reader, bool parse);
